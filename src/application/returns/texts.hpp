#pragma once
// The texts the returns of sold orders raises.
#define TALVIK_TEXT_GROUP returns
#define TALVIK_TEXT_FILE "application/returns/texts.inc"
#include "core/text_group.inc"
