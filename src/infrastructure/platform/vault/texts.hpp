#pragma once
// The texts the platform's secret store raises.
#define TALVIK_TEXT_GROUP vault
#define TALVIK_TEXT_FILE "infrastructure/platform/vault/texts.inc"
#include "core/text_group.inc"
