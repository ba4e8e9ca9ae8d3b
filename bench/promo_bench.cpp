// What the main thread pays to read the remote documents, and what the decoding thread pays per
// picture. Goal: a typical games list (tens of games) read well under 1 ms; a list as large as the
// web client's cap (about 8000 games) is read once, within one 60 Hz frame.
#include <benchmark/benchmark.h>

#include <string>

#include "content/promo/promo_pictures.h"
#include "engine/net/web_picture.h"
#include "game/promo/more_games_document.h"
#include "game/services/load_xml.h"

using namespace game;

namespace {

std::string MoreGamesOf(int games) {
    std::string doc = "<MoreGames>";
    for (int i = 0; i < games; ++i)
        doc += "<Game><bundleid>com.korbel.game" + std::to_string(i) +
               "</bundleid><GameName>Game number " + std::to_string(i) +
               "</GameName><GameIcon>https://files.korbel.example/icons/" + std::to_string(i) +
               ".png</GameIcon><PlayStoreLink>https://store.korbel.example/" + std::to_string(i) +
               "</PlayStoreLink><Rating>4.5</Rating></Game>";
    return doc + "</MoreGames>";
}

void BM_ReadMoreGames(benchmark::State& state) {
    const std::string doc = MoreGamesOf(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(ReadMoreGames(doc, "org.wrenchway.game"));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}
BENCHMARK(BM_ReadMoreGames)->Arg(20)->Arg(8000)->Unit(benchmark::kMicrosecond);

void BM_ReadAdsData(benchmark::State& state) {
    const std::string doc =
        "<AdsData><AdSettings><Banner>1</Banner><OnPlay>1</OnPlay><Pause>1</Pause><Home>1</Home><Replay>1</Replay>"
        "<Exit>1</Exit></AdSettings><AdID_Android><AdmobBanner>a</AdmobBanner><AdmobInterstitials>b</AdmobInterstitials>"
        "<Heyzap>c</Heyzap><Veltra>d</Veltra><Analytics>e</Analytics></AdID_Android></AdsData>";
    for (auto _ : state) benchmark::DoNotOptimize(ReadAdsData(doc));
}
BENCHMARK(BM_ReadAdsData)->Unit(benchmark::kMicrosecond);

// On the decoding thread, never the main one.
void BM_DecodeLargePicture(benchmark::State& state) {
    const auto& game = content::promo::Games()[0];
    const std::string jpeg = content::promo::EncodeJpeg(*content::promo::Paint(game, content::promo::Kind::Large));
    for (auto _ : state) benchmark::DoNotOptimize(engine::DecodePicture(jpeg, engine::WebPicture::kMaxSide));
}
BENCHMARK(BM_DecodeLargePicture)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
