// SPDX-License-Identifier: GPL-3.0-or-later
#include <benchmark/benchmark.h>

#include "app/expansion/FillInFormModel.h"
#include "app/expansion/ScriptRunner.h"
#include "tokens/TokenRenderer.h"

using namespace typlark;

// A script that does nothing: what a snippet pays for zsh and the runner's
// polling (target: at most about 20 ms beyond the script's own time).
static void BM_ScriptRunnerTrivialScript(benchmark::State& state)
{
    for (auto _ : state) {
        auto result = app::ScriptRunner::execute(core::SnippetScript::Language::shell, "echo hi", 5);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ScriptRunnerTrivialScript)->Unit(benchmark::kMillisecond);

// 8 MiB through the pipes: drained while the script runs.
static void BM_ScriptRunnerLargeOutput(benchmark::State& state)
{
    for (auto _ : state) {
        auto result = app::ScriptRunner::execute(core::SnippetScript::Language::shell,
                                                 "head -c 8388608 /dev/zero | tr '\\0' a", 20);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_ScriptRunnerLargeOutput)->Unit(benchmark::kMillisecond);

// One keystroke in a fill-in field: store and re-render the preview.
static void BM_FormModelEdit(benchmark::State& state)
{
    core::Snippet snippet;
    snippet.content = "Dear {Name},\n\n{Body}\n{#PS}P.S. {Extra}{/}\nBest, {Me}";
    std::vector<core::FormField> fields;
    for (const char* name : {"Name", "Body", "Extra", "Me"}) {
        core::FormField field;
        field.name = name;
        field.defaultValue = "some text";
        fields.push_back(field);
    }
    app::FormModel model(snippet, fields, [](const app::FormModel& m) {
        tokens::RenderContext context;
        context.fillIns = m.values();
        context.sections = m.sections();
        return tokens::TokenRenderer::render(m.snippet().content, context).text();
    });
    std::string text;
    for (auto _ : state) {
        // A field of up to 64 characters, typed and cleared.
        text = text.size() < 64 ? text + "x" : std::string();
        model.setValue("Body", text);
        benchmark::DoNotOptimize(model.preview());
    }
}
BENCHMARK(BM_FormModelEdit);
