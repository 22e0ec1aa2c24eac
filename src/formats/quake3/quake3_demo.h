// The Quake III demo: its facts (map, players, length), read from its Huffman-coded messages.
#pragma once

#include "formats/demo_facts.h"

namespace tavorin {

DemoFacts ReadQuake3Facts(BinaryFile& demo);

}  // namespace tavorin
