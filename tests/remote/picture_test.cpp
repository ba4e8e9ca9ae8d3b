// Pictures from the web: decoded off the main thread, refused with one log line when they are not
// what a picture slot can show.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/log.h"
#include "engine/net/web_picture.h"
#include "tests/remote/publisher_host.h"

using content::promo::EncodeJpeg;
using content::promo::EncodePng;

namespace {

// Feeds the decoder byte strings directly, then sends addresses through the picture service and
// the local host. A refused picture comes back with width 0 and a reason, a good one with its
// pixels and an empty error. Fetched results arrive while frames run, so the second test pumps the
// engine until its three requests are done before it reads results and log.
std::string Png(int w, int h) { return EncodePng(*engine::Texture::Create(w, h, {0.2f, 0.4f, 0.6f, 1})); }

TEST(PictureDecoding, PngAndJpegUpToTheSideLimitOthersRefusedWithAReason) {
    // Half of these bytes still begin with the PNG signature, so the cut copy below is refused as
    // broken, not as an unknown format.
    const std::string png = Png(160, 101);
    struct Case {
        std::string bytes;
        int width;              // 0: refused
        const char* reason;     // part of the refusal
    } cases[] = {
        {png, 160, ""},
        {EncodeJpeg(*engine::Texture::Create(64, 32, {1, 0, 0, 1})), 64, ""},
        {Png(4096, 1), 4096, ""},
        {Png(4097, 1), 0, "over the 4096x4096 limit"},
        {Png(1, 4097), 0, "over the 4096x4096 limit"},
        {png.substr(0, png.size() / 2), 0, "broken picture"},
        {"<html>404 not found</html>", 0, "not a PNG or JPEG"},
        {"GIF89a\x01\x00\x01\x00", 0, "not a PNG or JPEG"},
        {"", 0, "empty body"},
    };
    for (const Case& c : cases) {
        engine::DecodedPicture d = engine::DecodePicture(c.bytes, engine::WebPicture::kMaxSide);
        EXPECT_EQ(d.width, c.width) << c.reason;
        if (c.width) {
            // Four bytes per pixel: the 160 x 101 picture gives 64640.
            EXPECT_EQ(d.rgba.size(), size_t(d.width) * size_t(d.height) * 4);
            EXPECT_EQ(d.error, "");
        } else {
            EXPECT_NE(d.error.find(c.reason), std::string::npos) << d.error;
        }
    }
}

class WebPictures : public remote_test::RemoteTest {};

TEST_F(WebPictures, ArriveAsTexturesOnTheMainThreadFailuresLogTheAddressWithoutItsQuery) {
    host.Put("/icon.png", Png(128, 128), "image/png");
    // Sent with status 200, so the refusal comes from the content; /gone.png is not stored and
    // fails earlier, with a 404.
    host.Put("/page.png", "<html>moved</html>", "text/html");
    engine::log::Capture log;
    // The host looks files up by path alone, so the query does not keep /icon.png from being
    // found.
    engine::PictureRequest good = eng.FindService<engine::WebPicture>()->Fetch(eng, host.Url("/icon.png?v=3"));
    engine::PictureRequest page = eng.FindService<engine::WebPicture>()->Fetch(eng, host.Url("/page.png?token=secret"));
    engine::PictureRequest gone = eng.FindService<engine::WebPicture>()->Fetch(eng, host.Url("/gone.png?token=secret"));
    ASSERT_TRUE(remote_test::PumpUntil(eng, [&] { return good.done() && page.done() && gone.done(); }));
    ASSERT_TRUE(good.result().ok);
    EXPECT_EQ(good.result().texture->width, 128);
    EXPECT_TRUE(good.result().texture->valid());
    EXPECT_FALSE(page.result().ok);
    EXPECT_FALSE(gone.result().ok);
    EXPECT_EQ(log.Count("picture " + host.Url("/page.png") + " refused: not a PNG or JPEG picture"), 1);
    EXPECT_EQ(log.Count(host.Url("/gone.png") + " failed: HTTP 404"), 1);
    EXPECT_EQ(log.Count("secret"), 0);
    // Failed requests must leave the pending count too, or a wait for zero would run into its time
    // limit.
    EXPECT_EQ(eng.FindService<engine::WebPicture>()->pending(), 0u);
}

}  // namespace
