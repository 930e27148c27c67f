#pragma once
// The texts the pricing of a purchase invoice raises.
#define TALVIK_TEXT_GROUP purchase_pricing
#define TALVIK_TEXT_FILE "application/purchase_pricing/texts.inc"
#include "core/text_group.inc"
