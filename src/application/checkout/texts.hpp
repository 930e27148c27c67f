#pragma once
// The texts the counter sale and its pricing raise.
#define TALVIK_TEXT_GROUP checkout
#define TALVIK_TEXT_FILE "application/checkout/texts.inc"
#include "core/text_group.inc"
