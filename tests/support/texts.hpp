#pragma once
// The tests' own texts, for errors that only a test raises. The program never includes this,
// and the page's list of texts leaves the group out.
#define TALVIK_TEXT_GROUP testing
#define TALVIK_TEXT_FILE "support/texts.inc"
#include "core/text_group.inc"
