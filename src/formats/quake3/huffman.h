// Decoding the fixed Huffman code of Quake III network messages.
#pragma once

namespace tavorin::quake3 {

// The longest code, in bits.
inline constexpr unsigned kMaxCodeBits = 11;

// The byte value whose code begins the bits of `next` (the first bit to read in the lowest bit;
// at least kMaxCodeBits of them, zeros past the end), and the count of bits it takes in `bits`;
// -1 where no byte's code begins that way.
int decodeSymbol(unsigned next, unsigned& bits);

}  // namespace tavorin::quake3
