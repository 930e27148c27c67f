#pragma once
// The texts the held orders' store raises.
#define TALVIK_TEXT_GROUP held_orders
#define TALVIK_TEXT_FILE "application/held_orders/texts.inc"
#include "core/text_group.inc"
