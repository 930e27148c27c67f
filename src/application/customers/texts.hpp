#pragma once
// The texts the customers, their loyalty and their messages raise.
#define TALVIK_TEXT_GROUP customers
#define TALVIK_TEXT_FILE "application/customers/texts.inc"
#include "core/text_group.inc"
