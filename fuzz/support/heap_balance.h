// Whether a stretch of work released every heap block it allocated. Under AddressSanitizer the
// allocator's hooks count the blocks; elsewhere every stretch counts as balanced (the leak
// checker at exit, or valgrind, then has the last word).
#pragma once

namespace fuzz {

class HeapBalance {
  public:
    HeapBalance();
    ~HeapBalance();
    HeapBalance(const HeapBalance&) = delete;
    HeapBalance& operator=(const HeapBalance&) = delete;

    // Ends the process with a report (where the leak checker can give one) unless balanced.
    void require_balanced(const char* what) const;

  private:
    long start_;
};

}  // namespace fuzz
