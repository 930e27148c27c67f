#pragma once
// The texts a customer's prepaid balance raises.
#define TALVIK_TEXT_GROUP balance
#define TALVIK_TEXT_FILE "application/balance/texts.inc"
#include "core/text_group.inc"
