// The seeded generator: random byte strings and mutations of valid ones, fed to every decoder
// target. The same seed gives the same inputs, so a slice of them runs in CI and a failure can be
// replayed.
//
//   velm-fuzz [--inputs N] [--seed S]

#include "fuzz_targets.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <deque>
#include <random>
#include <string>


namespace {

std::string mutate(std::string input, std::mt19937_64 &random)
{
    const int rounds = 1 + static_cast<int>(random() % 4);
    for (int r = 0; r < rounds; ++r) {
        const std::size_t n = input.size();
        const std::size_t at = n ? random() % n : 0;
        switch (random() % 8) {
        case 0:
            if (n)
                input[at] = static_cast<char>(input[at] ^ (1 << (random() % 8)));
            break;
        case 1:
            if (n)
                input[at] = static_cast<char>(random());
            break;
        case 2: input.insert(at, 1, static_cast<char>(random())); break; // a stray byte
        case 3:
            if (n)
                input.erase(at, 1);
            break; // a lost byte
        case 4: input.insert(at, "\xFF\xFF", 2); break;
        case 5:
            if (n)
                input.insert(at, input.substr(at, 1 + random() % 8));
            break; // a repeated piece
        case 6:
            if (n)
                input.resize(at);
            break; // cut short
        default:
            if (n)
                input[at] = static_cast<char>("\x00\x01\x0F\x10\x20\x7F\x80\xFF"[random() % 8]);
            break;
        }
    }
    if (input.size() > 512)
        input.resize(512);
    return input;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    unsigned long long inputs = 100000;
    unsigned long long seed = 1;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--inputs"))
            inputs = args[i + 1].toULongLong();
        else if (args[i] == QLatin1String("--seed"))
            seed = args[i + 1].toULongLong();
    }
    fuzz::setUp();
    std::mt19937_64 random(seed);
    std::deque<std::string> recent; // mutated inputs, mutated again for depth
    for (unsigned long long i = 0; i < inputs; ++i) {
        std::string input;
        const auto kind = random() % 4;
        if (kind == 0) {
            input.resize(random() % 96);
            for (char &c : input)
                c = static_cast<char>(random());
        } else if (kind == 1 || recent.empty()) {
            input = mutate(fuzz::seedInput(static_cast<int>(random() % fuzz::seedInputCount())), random);
        } else {
            input = mutate(recent[random() % recent.size()], random);
        }
        fuzz::anyTarget(reinterpret_cast<const std::uint8_t *>(input.data()), input.size());
        if (kind != 0) {
            recent.push_back(std::move(input));
            if (recent.size() > 256)
                recent.pop_front();
        }
        if ((i + 1) % 1000000 == 0)
            std::fprintf(stderr, "%llu inputs\n", i + 1);
    }
    std::printf("velm-fuzz: %llu inputs (seed %llu), every invariant held\n", inputs, seed);
    return 0;
}
