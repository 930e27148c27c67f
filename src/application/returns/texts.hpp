#pragma once
// The texts the returns of sold orders raise.
#define TALVIK_TEXT_GROUP returns
#define TALVIK_TEXT_FILE "application/returns/texts.inc"
#include "core/text_group.inc"
