#pragma once

#include <QByteArray>
#include <QtGlobal>

// The encoding of stored settings: a line of characters from a fixed 64-character
// alphabet, in groups of 5 joined by "-". It hides a value from a casual look and
// differs each time it is made; it is no cipher. Encoded bytes: a lead count n
// (0..3), n random bytes, the value, the check byte of the value.

// Never fails; the result differs from call to call.
QByteArray EncodeSetting(const QByteArray& value);
// The value, or empty when the text does not decode to bytes whose check byte is
// right. Characters outside the alphabet are ignored.
QByteArray DecodeSetting(const QByteArray& text);

// Bits of the bytes, most significant first, padded with zero bits to a multiple of
// 6, each 6 bits one alphabet character; sep after every group-th character but the
// last (group <= 0: no separators). A sep from the alphabet is a programming error
// (TAssertionFailure(kUnitText)).
QByteArray ToAlphabetText(const QByteArray& bytes, char sep, int group);
// The reverse: characters outside the alphabet dropped, trailing bits that make no
// whole byte dropped.
QByteArray FromAlphabetText(const QByteArray& text);
// One-byte sum with the carry added back in, from a fixed start value.
quint8 CheckByte(const QByteArray& bytes);
// True when c is one of the 64 alphabet characters.
bool IsAlphabetChar(char c);

// A random integer from a to b, both included, bounds in either order. The program's
// one generator, seeded once from the clock on first use.
int RandomInRange(int a, int b);
// Reseeds the program's generator (tests use a fixed seed).
void SeedRandom(quint64 seed);
