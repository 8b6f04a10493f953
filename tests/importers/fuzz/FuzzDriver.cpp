// SPDX-License-Identifier: GPL-3.0-or-later
// A small, bounded mutation driver for libFuzzer-style targets, for a
// toolchain without libFuzzer. It mutates the seed files for a fixed time,
// first from a fixed seed (repeatable), then from a random one it prints.
// When an input crashes, trips a sanitizer, throws or hangs, it is written
// to the output folder before the process ends.
//
//   fuzz_target [--seconds N] [--seed S] seed-file-or-folder...
//
// A folder stands for every regular file in it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

// The target each fuzz program links in. The driver calls it once per input and ignores its return
// value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
// Sanitizer runtime hook. Registering saveCurrent here lets a sanitizer report still write the
// input before the process dies.
extern "C" void __sanitizer_set_death_callback(void (*callback)());

namespace {

using Bytes = std::vector<std::uint8_t>;

// The input being run, kept where the crash handlers can reach it.
Bytes current;
// Set in main before any handler is installed, as the output folder plus the program's file name
// and "-failure", so each target writes its own file.
std::string failureFile;
// Keeps the input from being written twice, since one failure can pass through more than one
// handler, such as the alarm path re-raising as SIGABRT.
std::atomic<bool> saved{false};

// The exchange returns the old flag, so only the first caller writes and every later call returns
// at once. If the file cannot be opened, nothing is written or printed.
void saveCurrent()
{
    if (saved.exchange(true)) {
        return;
    }
    if (FILE* out = std::fopen(failureFile.c_str(), "wb")) {
        std::fwrite(current.data(), 1, current.size(), out);
        std::fclose(out);
        std::fprintf(stderr, "\nfailing input (%zu bytes) written to %s\n", current.size(), failureFile.c_str());
    }
}

// Saves the input, restores the default action and re-raises, so the process ends on the failing
// signal. A timeout is re-raised as SIGABRT, which still routes here; that second pass only
// restores SIGABRT's default and raises it again, because saved is already set.
void onSignal(int signal)
{
    if (signal == SIGALRM) {
        std::fprintf(stderr, "\nan input ran for more than 10 seconds\n");
    }
    saveCurrent();
    std::signal(signal, SIG_DFL);
    std::raise(signal == SIGALRM ? SIGABRT : signal);
}

// Builds inputs by copying a randomly chosen seed and applying random edits. It holds a reference
// to the seed list, which must outlive it. For a given seed number and the same seed files, the
// input sequence repeats exactly.
class Mutator {
public:
    Mutator(std::uint64_t seed, const std::vector<Bytes>& seeds)
        : m_rng(seed)
        , m_seeds(seeds)
    {
    }

    // Picks a seed, applies 1 to 8 edits, then truncates anything longer than maxSize.
    Bytes next()
    {
        // main always appends an empty seed, so the list is never empty and index 0 is valid.
        Bytes data = m_seeds[pick(m_seeds.size())];
        const std::size_t rounds = 1 + pick(8);
        for (std::size_t i = 0; i < rounds; ++i) {
            mutate(data);
        }
        if (data.size() > maxSize) {
            data.resize(maxSize);
        }
        return data;
    }

private:
    // 1,048,576 bytes. This cap is only applied after all rounds, so data can exceed it between
    // edits.
    static constexpr std::size_t maxSize = 1 << 20;

    // Draws from [0, n) by modulo. For n == 0 it returns 0 instead of dividing by zero.
    std::size_t pick(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(m_rng() % n); }

    // On empty data, every kind except 4 appends one byte from the table instead. Those kinds need
    // a position inside the data, while kind 4 inserts at positions in [0, size].
    void mutate(Bytes& data)
    {
        // Single bytes drawn on by kinds 2 and 3 and by the empty-data case. sizeof gives the
        // element count because each element is one byte.
        static const std::uint8_t interesting[] = {0,    0xFF, 0x7F, 0x80, '"', '\'', '{', '}', '[', ']', ':', ',',
                                                   '\n', '\r', '\t', ' ',  '%', '-',  '|', '>', '<', '/', '&', '\\'};
        // Values 0 to 9; 9 falls through to the default case.
        const std::size_t kind = pick(10);
        if (data.empty() && kind != 4) {
            data.push_back(interesting[pick(sizeof interesting)]);
            return;
        }
        // A valid index whenever data is non-empty. Kind 4 on empty data gets 0 here but does not
        // use it.
        const std::size_t at = pick(data.size());
        switch (kind) {
        case 0:
            // Flips one of the eight bits.
            data[at] ^= static_cast<std::uint8_t>(1u << pick(8));
            break;
        case 1:
            data[at] = static_cast<std::uint8_t>(m_rng());
            break;
        case 2:
            data[at] = interesting[pick(sizeof interesting)];
            break;
        case 3: {
            // Inserts 1 to 8 copies of one table byte before position at.
            const std::size_t count = 1 + pick(8);
            data.insert(data.begin() + static_cast<std::ptrdiff_t>(at), count, interesting[pick(sizeof interesting)]);
            break;
        }
        case 4: {
            // Inserts 1 to 16 random bytes. Each position is drawn from [0, size] after the
            // previous insert, so the end can be reached.
            const std::size_t count = 1 + pick(16);
            for (std::size_t i = 0; i < count; ++i) {
                data.insert(data.begin() + static_cast<std::ptrdiff_t>(pick(data.size() + 1)),
                            static_cast<std::uint8_t>(m_rng()));
            }
            break;
        }
        case 5: {
            // The count is bounded by the bytes left and by 64, so the erase never passes the end.
            // For example, size 10 and at 7 gives a count of 1 to 3.
            const std::size_t count = 1 + pick(std::min<std::size_t>(data.size() - at, 64));
            data.erase(data.begin() + static_cast<std::ptrdiff_t>(at),
                       data.begin() + static_cast<std::ptrdiff_t>(at + count));
            break;
        }
        case 6: {
            // Repeats a piece: nests brackets, repeats keys and entries.
            const std::size_t count = 1 + pick(std::min<std::size_t>(data.size() - at, 128));
            // The piece is copied out first because inserting into data invalidates iterators into
            // it.
            const Bytes piece(data.begin() + static_cast<std::ptrdiff_t>(at),
                              data.begin() + static_cast<std::ptrdiff_t>(at + count));
            const std::size_t times = 1 + pick(16);
            // All copies go to the same spot, which produces runs of the piece.
            const std::size_t where = pick(data.size() + 1);
            for (std::size_t i = 0; i < times; ++i) {
                data.insert(data.begin() + static_cast<std::ptrdiff_t>(where), piece.begin(), piece.end());
            }
            break;
        }
        case 7: {
            // The other seed may be this one or the empty seed, hence the emptiness check.
            const Bytes& other = m_seeds[pick(m_seeds.size())];
            if (!other.empty()) {
                const std::size_t from = pick(other.size());
                const std::size_t count = 1 + pick(std::min<std::size_t>(other.size() - from, 256));
                data.insert(data.begin() + static_cast<std::ptrdiff_t>(at),
                            other.begin() + static_cast<std::ptrdiff_t>(from),
                            other.begin() + static_cast<std::ptrdiff_t>(from + count));
            }
            break;
        }
        case 8:
            // at is below size, so this always drops at least one byte and can leave the data
            // empty.
            data.resize(at);
            break;
        default: {
            // A little-endian or big-endian integer field overwritten, as in
            // binary headers and offset tables.
            const std::size_t width = std::size_t{1} << pick(4);
            // width is 1, 2, 4 or 8. The loop stops at the end, so near the end fewer bytes
            // change; each byte becomes 0xFF half the time and a random value otherwise.
            for (std::size_t i = 0; i < width && at + i < data.size(); ++i) {
                data[at + i] = pick(2) ? 0xFF : static_cast<std::uint8_t>(m_rng());
            }
            break;
        }
        }
    }

    std::mt19937_64 m_rng;
    const std::vector<Bytes>& m_seeds;
};

// Stores the input where the handlers can read it and arms a 10-second alarm around the target
// call. A SIGALRM means the input hung.
bool run(const Bytes& input)
{
    current = input;
    ::alarm(10);
    LLVMFuzzerTestOneInput(current.data(), current.size());
    ::alarm(0);
    return true;
}

} // namespace

// Flags consume the next argument, and every other argument is a seed path. A non-numeric
// --seconds gives 0 through atof, so only the unmutated seeds run.
int main(int argc, char** argv)
{
    double seconds = 10;
    std::uint64_t randomSeed = std::random_device{}();
    std::vector<Bytes> seeds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else if (arg == "--seed" && i + 1 < argc) {
            randomSeed = std::strtoull(argv[++i], nullptr, 10);
        } else {
            // A plain path stands for itself. A folder is replaced by its regular files, sorted so
            // that the order, and with it the fixed-seed run, repeats.
            std::vector<std::filesystem::path> files{arg};
            if (std::filesystem::is_directory(arg)) {
                files.clear();
                for (const auto& entry : std::filesystem::directory_iterator(arg)) {
                    if (entry.is_regular_file()) {
                        files.push_back(entry.path());
                    }
                }
                std::sort(files.begin(), files.end());
            }
            for (const auto& file : files) {
                std::ifstream in(file, std::ios::binary);
                // An unreadable seed ends the program with status 2 before any fuzzing.
                if (!in) {
                    std::cerr << "cannot read seed " << file << "\n";
                    return 2;
                }
                seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            }
        }
    }
    // Guarantees a non-empty seed list and makes sure the target sees an empty input.
    seeds.emplace_back();

    // The output folder comes from a build definition and is created if missing.
    const std::filesystem::path output = TYPLARK_FUZZ_OUTPUT;
    std::filesystem::create_directories(output);
    // For example, argv[0] "build/fuzz_csv" gives "<output>/fuzz_csv-failure". A later failure of
    // the same target overwrites that file.
    failureFile = (output / (std::filesystem::path(argv[0]).filename().string() + "-failure")).string();
    // Handlers are installed only after failureFile is set, since each of them writes to it.
    __sanitizer_set_death_callback(saveCurrent);
    // run has no try, so an exception escaping the target reaches this terminate handler.
    std::set_terminate([] {
        std::fprintf(stderr, "\nan exception left the target\n");
        saveCurrent();
        std::abort();
    });
    // SIGABRT is included so that aborts from terminate or assertions also pass through onSignal;
    // the saved flag stops a double write.
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGALRM, SIGABRT}) {
        std::signal(signal, onSignal);
    }

    // The seeds themselves first, then mutants.
    for (const auto& seed : seeds) {
        // Each seed runs once unmutated before any mutation.
        run(seed);
    }
    const std::uint64_t fixedSeed = 20240501;
    // Both seeds are printed so a failing random run can be repeated with --seed.
    std::printf("fuzzing %.0f s: fixed seed %llu, then random seed %llu\n", seconds,
                static_cast<unsigned long long>(fixedSeed), static_cast<unsigned long long>(randomSeed));
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    // The first half of the time uses the fixed mutator and the second half the random one;
    // --seconds 10 gives 5 s each.
    const auto half = start + std::chrono::duration<double>(seconds / 2);
    const auto end = start + std::chrono::duration<double>(seconds);
    std::size_t runs = 0;
    Mutator fixed(fixedSeed, seeds);
    Mutator random(randomSeed, seeds);
    while (true) {
        const auto now = std::chrono::steady_clock::now();
        // Time is checked only between inputs, so a slow input can run past the end, up to the
        // 10-second alarm.
        if (now >= end) {
            break;
        }
        run((now < half ? fixed : random).next());
        ++runs;
    }
    // Reached only when no input ended the process, since every failure path aborts or re-raises.
    std::printf("%zu inputs, no failure\n", runs);
    return 0;
}
