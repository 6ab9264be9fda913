// Reading the payload header into StubParams and the texts buffer, and
// finding the three header texts in that buffer.
// Relies on the platform's _lread; reads straight from the file, never
// through extraction's input buffer, so lPayloadPos is left alone.
#pragma once

#include "platform/platform.h"

// Header text indexes in the texts buffer.
#define HEADER_TEXT_FONTFACE 0
#define HEADER_TEXT_TITLE 1
#define HEADER_TEXT_SPLASH 2

// Reads the header at hFile's position into g_stubParams and lpszTexts
// (PAYLOAD_TEXTS_BUFFER bytes), which is left NUL-terminated whatever the
// file holds. FALSE when the file ends before the header does.
BOOL ReadPayloadHeader(HFILE hFile, LPSTR lpszTexts);

// The iText-th NUL-terminated text of a texts buffer; an empty string for
// a text that the buffer does not hold. Never reads past the buffer.
LPCSTR HeaderText(LPCSTR lpszTexts, UINT iText);
