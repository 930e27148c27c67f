#pragma once
// The texts the connector's transport to the online ordering platform raises.
#define TALVIK_TEXT_GROUP connector_link
#define TALVIK_TEXT_FILE "infrastructure/connector/texts.inc"
#include "core/text_group.inc"
