// Heap blocks, as the allocator sees them. Under AddressSanitizer the allocator's hooks count
// them and can note which are still held; elsewhere every stretch counts as balanced and nothing
// is noted (the leak checker at exit, or valgrind, then has the last word).
#pragma once

namespace fuzz {

// Whether a stretch of work released every heap block it allocated.
class HeapBalance {
  public:
    HeapBalance();
    HeapBalance(const HeapBalance&) = delete;
    HeapBalance& operator=(const HeapBalance&) = delete;

    // Ends the process with a report (where the leak checker can give one) unless balanced.
    void require_balanced(const char* what) const;

  private:
    long start_;
};

// The blocks allocated inside note() and not released since. A step that ends the program
// releases nothing of its own; release_left() does it for the step, so that many such runs in
// one process do not pile up.
class LeftBlocks {
  public:
    LeftBlocks();
    ~LeftBlocks();
    LeftBlocks(const LeftBlocks&) = delete;
    LeftBlocks& operator=(const LeftBlocks&) = delete;

    template <class F>
    void note(F&& f) {
        const Noting noting;
        f();
    }
    void release_left();

  private:
    struct Noting {
        Noting();
        ~Noting();
    };
};

}  // namespace fuzz
