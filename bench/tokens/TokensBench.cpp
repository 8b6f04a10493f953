// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "core/Date.h"
#include "tokens/TokenRenderer.h"

using namespace typlark::tokens;

namespace {

// Builds one fixed render context for the render benchmarks, so every iteration renders against
// the same instant, calendar, time zone and fill-in values. The single fill-in answers the {Name}
// token of the typical snippet.
RenderContext baseContext()
{
    RenderContext context;
    context.now = *typlark::core::parseIso8601("2024-02-29T13:45:30Z");
    context.calendar = Calendar::gregorian();
    context.timeZone = "UTC";
    context.fillIns = {{"Name", "Ann"}};
    return context;
}

} // namespace

// A typical snippet: about 200 characters of text with a date, a fill-in and
// the caret.
static void BM_RenderTypicalSnippet(benchmark::State& state)
{
    // Holds a fill-in ({Name}, answered by baseContext), a date token and the caret token, so one
    // render exercises each of these paths.
    const std::string content =
        "Hello {Name},\n\nThank you for your message of {date}. I have looked into the matter and will get back to "
        "you with a full answer before the end of the week.\n\nKind regards,\n{cursor}\nThe Support Team";
    const RenderContext context = baseContext();
    for (auto _ : state) {
        // DoNotOptimize keeps the rendered result alive, so the compiler cannot drop the render
        // call as unused.
        benchmark::DoNotOptimize(TokenRenderer::render(content, context));
    }
    state.SetLabel(std::to_string(content.size()) + " bytes");
}
BENCHMARK(BM_RenderTypicalSnippet);

// Includes fanned out eight levels deep: every snippet of level k includes
// the one of level k + 1 `fanOut` times, so fanOut^8 leaves are rendered.
static void BM_RenderIncludeFanOut(benchmark::State& state)
{
    // The fan-out comes from the Arg values registered below, for example 1, 2, 3, 4 or 8.
    const int fanOut = static_cast<int>(state.range(0));
    std::map<std::string, std::string> snippets;
    const auto name = [](int level) {
        std::string out = "s";
        out += std::to_string(level);
        return out;
    };
    // Levels 1 to 9 each include the next level fanOut times. Level 9 names s10, which is in no
    // entry, so the lookup for it returns nullopt. With fanOut 2, s3 is "L3:{snippet s4}{snippet
    // s4}", and s9 is reached 2^8 = 256 times.
    for (int level = 1; level <= 9; ++level) {
        std::string content = "L";
        content += std::to_string(level);
        content += ':';
        for (int i = 0; i < fanOut; ++i) {
            content += "{snippet ";
            content += name(level + 1);
            content += '}';
        }
        snippets[name(level)] = content;
    }
    RenderContext context = baseContext();
    // The lambda captures a copy of the map, so the context carries its own lookup table.
    context.snippet = [snippets](const std::string& name) -> std::optional<std::string> {
        const auto found = snippets.find(name);
        return found == snippets.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
    std::size_t size = 0;
    for (auto _ : state) {
        const Rendered rendered = TokenRenderer::render("{snippet s1}", context);
        // Only the last iteration's output size survives the loop; it becomes the label.
        size = rendered.text().size();
        benchmark::DoNotOptimize(size);
    }
    state.SetLabel("output " + std::to_string(size) + " bytes");
}
// Arg(8) makes 8^8 = 16,777,216 leaf renders, hence timing in microseconds.
BENCHMARK(BM_RenderIncludeFanOut)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(8)->Unit(benchmark::kMicrosecond);

static void BM_Fields(benchmark::State& state)
{
    // Measures field extraction alone, with no render context. The content mixes several token
    // forms, so one scan meets each of them.
    const std::string content = "Dear {Name}, {date} {Name|upper} {#p}{Pet}{/} {clipboard} {key tab}";
    for (auto _ : state) {
        benchmark::DoNotOptimize(TokenRenderer::fields(content));
    }
}
BENCHMARK(BM_Fields);
