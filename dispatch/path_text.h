#pragma once
// Small text helpers of the command host.

#include <cstddef>
#include <string>

// Ends `text` at its last backslash, else at its last slash, and returns the
// position where it was cut; null (text unchanged) when it has neither.
char* cutAtLastSlash(char* text);

// Appends a backslash when `text` does not end in a backslash or a slash (an
// empty text becomes "\"). `size` is the buffer's size; false, with the text
// unchanged, when the backslash and the terminating zero do not fit.
bool appendBackslash(char* text, std::size_t size);

// Removes blanks and tabs at both ends in place; -1 for an empty result, else its length.
int trimBlanks(char* text);

// The text `s` as a buffer of `size` bytes holds it: at most size-1 bytes.
std::string cutToBuffer(std::string s, std::size_t size);

// The CAD's environment value `name` as GetAcadEnvStr gives it (empty when unset).
std::string acadEnvText(const char* name);
