// The XML family's open documents, destroyed by the game's final step when a
// script left them open.
#pragma once
#include <cstdint>

uint32_t XMLDocumentCount();
void CloseXMLDocuments();
