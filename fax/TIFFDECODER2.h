#pragma once
// CCITT fax decoding: the code reader and code tables, the run writer and
// row extraction, and the decoders for T.4 one-dimensional, T.4
// two-dimensional and T.6 coded strips.

#include "fax/BitReader.h"
#include "fax/BitmapWriter.h"
#include "fax/CodeTables.h"
#include "fax/CustomDecoder.h"
#include "fax/T4Decoder.h"
#include "fax/TwoDimDecoder.h"
