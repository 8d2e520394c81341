#pragma once
// The built-in English table of the message texts, in table order.

struct TEnglishString {
    const char* Key;   // UTF-8
    const char* Text;  // UTF-8; "\r" and "\n" are the control characters
};

const TEnglishString* EnglishStrings(int& count);
