#pragma once
// The texts the services' shared operations raise: payments of an order, totals, digests and
// the import files' reader.
#define TALVIK_TEXT_GROUP common
#define TALVIK_TEXT_FILE "application/common/texts.inc"
#include "core/text_group.inc"
