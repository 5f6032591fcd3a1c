// Budget: a live preview evaluates every tag text once per item; a text with five tags and two
// modifiers must evaluate for 100,000 items in well under a second (at least 500,000 items per
// second in a release build), so that a preview of a full list stays interactive. The same holds
// for a typical New name mask of built-in values: the name, a padded counter, the modification
// date and a metadata date ("TagText/builtinValues").
//
// Run by hand for the figure: build/bench/bench/tags_bench. CTest runs it with --smoke (1,000
// items, one pass).

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "items/batch_state.h"
#include "items/ren_info.h"
#include "metadata/meta_data.h"
#include "tags/prepared_tags.h"

namespace {

// Five tags (metadata fields, a text fallback and a tag fallback) and two modifiers.
constexpr std::string_view kText =
    "<Artist:upper> - <Album|Unknown>_<Title:substr:1:12>_<Genre><-><Composer||Artist>";

std::vector<std::unique_ptr<nmw::TRenInfo>> makeItems(int count)
{
    std::vector<std::unique_ptr<nmw::TRenInfo>> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<nmw::TRenInfo>(
            "/nonexistent/bench/track_" + std::to_string(i) + ".bin", true);
        auto meta = std::make_unique<nmw::TMetaData>();
        meta->AddValue("Artist", "Artist " + std::to_string(i % 97));
        if (i % 3 != 0)
            meta->AddValue("Album", "Album " + std::to_string(i % 13));
        meta->AddValue("Title", "A rather long title number " + std::to_string(i));
        meta->AddValue("Genre", i % 2 ? "Jazz" : "");
        item->SetMetaFile(std::move(meta));
        items.push_back(std::move(item));
    }
    return items;
}

// Built-in values: the name, a counter, a date of the item and a date field of its metadata.
constexpr std::string_view kBuiltinText =
    "<Name>_<Inc Nr:5>_<Date Modified:yyyymmdd>_<Img DateOriginal:yyyy>";

std::vector<std::unique_ptr<nmw::TRenInfo>> makeDatedItems(int count)
{
    std::vector<std::unique_ptr<nmw::TRenInfo>> items;
    items.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        auto item = std::make_unique<nmw::TRenInfo>(
            "/nonexistent/bench/IMG_" + std::to_string(i) + ".jpg", true);
        item->SetNewModifiedDate(45000.5 + i % 1000);
        auto meta = std::make_unique<nmw::TMetaData>();
        meta->AddValue("DateTimeOriginal", "20" + std::to_string(10 + i % 15) + ":07:04 10:11:12");
        item->SetMetaFile(std::move(meta));
        items.push_back(std::move(item));
    }
    return items;
}

void evaluateText(benchmark::State& state, std::string_view text,
                  const std::vector<std::unique_ptr<nmw::TRenInfo>>& items)
{
    const int itemCount = static_cast<int>(items.size());
    nmw::BatchState().Publish(nullptr, static_cast<std::uint32_t>(itemCount), 45000.0);
    const auto prepared = nmw::TPreparedTags::GetPreparedTags(text);
    if (prepared == nullptr) {
        state.SkipWithError("the benchmark text does not parse");
        return;
    }
    std::string value;
    for (auto _ : state) {
        for (int i = 0; i < itemCount; ++i) {
            value.clear();
            prepared->Execute(*items[static_cast<std::size_t>(i)], i, value);
            benchmark::DoNotOptimize(value.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * itemCount);
    state.counters["items"] = itemCount;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    const bool smoke = nmw::bench::takeSmokeFlag(argc, argv, args);
    int count = static_cast<int>(args.size());
    const int itemCount = smoke ? 1000 : 100000;
    const auto metadataItems = makeItems(itemCount);
    const auto datedItems = makeDatedItems(itemCount);
    auto* metadata =
        benchmark::RegisterBenchmark("TagText/5tags2modifiers", [&](benchmark::State& state) {
            evaluateText(state, kText, metadataItems);
        });
    auto* builtin =
        benchmark::RegisterBenchmark("TagText/builtinValues", [&](benchmark::State& state) {
            evaluateText(state, kBuiltinText, datedItems);
        });
    for (auto* bench : {metadata, builtin}) {
        bench->Unit(benchmark::kMillisecond);
        if (smoke)
            bench->Iterations(1);
    }
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
