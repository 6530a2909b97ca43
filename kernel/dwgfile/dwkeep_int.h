// The loader's side of the model kept for a reload (dwkeep.cpp).
#pragma once
#include <cstdint>
#include <string>

// Records a successful load into slot mno of the drawing `key` whose first
// bytes (preamble, header record, free-header word, file length) are
// `head`; took_kept when its areas were the kept ones.
void dwio_note_load(int32_t mno, std::string key, std::string head, bool took_kept);
// Gives slot mno the kept areas when they are those of the marked load of
// the same drawing with the same first bytes; true when given.
bool dwio_kept_take(int32_t mno, const std::string& key, const std::string& head);
// Signature of the words [p, p + n) continued from seed: deterministic, and
// a single changed word always changes it.
uint64_t dwio_words_signature(uint64_t seed, const int32_t* p, uint32_t n);
