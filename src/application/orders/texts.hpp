#pragma once
// The texts the orders, their tables and their states raise.
#define TALVIK_TEXT_GROUP orders
#define TALVIK_TEXT_FILE "application/orders/texts.inc"
#include "core/text_group.inc"
