#pragma once
// The texts the bar queue raises.
#define TALVIK_TEXT_GROUP bar_queue
#define TALVIK_TEXT_FILE "application/bar_queue/texts.inc"
#include "core/text_group.inc"
