#pragma once
// The texts the link to the ordering platform raises: pairing, the worker's calls and the
// orders it takes in.
#define TALVIK_TEXT_GROUP connector
#define TALVIK_TEXT_FILE "application/connector/texts.inc"
#include "core/text_group.inc"
