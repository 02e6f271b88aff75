// ByteRun1 unpacking of a packed PBM body.
#pragma once

#include <cstdint>
#include <cstdio>

#include "picture/picture.h"

// Unpacks `length` body bytes from the stream. The unpacked rows go to dest, at most size bytes
// of them; with an odd width the pad byte that ends every unpacked row is dropped. Bytes past size
// are read and dropped, so the stream ends just after the body. A run that the body's length cuts
// short keeps only the bytes the body holds, and the end of the file ends the unpacking.
void pic_unpack_byterun1(Picture* dest, std::uint16_t size, std::FILE* file, std::uint32_t length,
                         std::uint16_t width);
