#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The decoders that read bytes from outside the program, each as a target that takes any byte
// string. A target aborts (after printing what broke) when an invariant does not hold, so a
// sanitizer or libFuzzer reports it like a crash.
namespace fuzz {

// Once per process: no waiting, a settings folder of its own, the controller on a scripted line.
void setUp();

// Raw bytes as the controller's sample stream, cut into reads as the input says: every
// complete sample is a 12-bit level.
void samplesFromRawStream(const std::uint8_t *data, std::size_t size);
// A valid sample stream with one stray byte put in: the levels before it come through
// unchanged, and from the second sample after it on they are the sent ones again (where the
// bytes tell the pairing at all, see the source).
void strayByteResynchronises(const std::uint8_t *data, std::size_t size);
// The same on a line with quiet moments, with a stray or a dropped byte: a stream whose pairing
// is called clean delivered only sent levels.
void faultedLineClaimsNoWrongSample(const std::uint8_t *data, std::size_t size);
// Every query of both controller models answered with the bytes (cut into reads as the input
// says): texts stay within their reply, the probe and the battery never misread.
void controllerReplies(const std::uint8_t *data, std::size_t size);
// The texts of the settings store: integers, the sensor factor, and a whole settings file as
// LoadSettings reads it.
void settingsTexts(const std::uint8_t *data, std::size_t size);
void settingsFile(const std::uint8_t *data, std::size_t size);

// All targets behind one entry, chosen by the first byte (libFuzzer's entry point calls this).
void anyTarget(const std::uint8_t *data, std::size_t size);

// Valid inputs of each target for the seeded generator to mutate, the target's number first.
const std::string &seedInput(int index);
int seedInputCount();

} // namespace fuzz
