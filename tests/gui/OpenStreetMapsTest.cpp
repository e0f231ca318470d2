// Fetching tiles against a tile server of our own on 127.0.0.1: the
// wrap-around of tile numbers, one request per tile, the mirrors each source
// uses at once, abandoned downloads, the disk and memory caches, and what an
// unusable answer leaves behind.

#include "gui/OpenStreetMaps.h"

#include "TileFixtures.h"
#include "support/MessagePump.h"

#include <algorithm>
#include <set>

namespace tarvo::test
{
namespace
{
// One tileFetched call as the listener saw it. operator== lets whole vectors be compared with
// EXPECT_EQ.
struct FetchedTile
{
    int zoom, x, y;
    bool operator==(const FetchedTile& other) const
    {
        return zoom == other.zoom && x == other.x && y == other.y;
    }
};

// Records every tileFetched call in arrival order. When given a shared vector, it also appends its
// own name there, so several listeners on one tiles object reveal the order in which they are
// told.
struct RecordingListener : OpenStreetMaps::Listener
{
    // Both arguments default, so the fixture's listener records tiles only and never touches a
    // call-order list.
    explicit RecordingListener(std::vector<std::string>* order = nullptr, std::string nameToRecord = {})
        : callOrder(order)
        , name(std::move(nameToRecord))
    {
    }
    void tileFetched(int zoom, int x, int y) override
    {
        fetched.push_back({zoom, x, y});
        if (callOrder != nullptr)
            callOrder->push_back(name);
    }
    std::vector<FetchedTile> fetched;
    std::vector<std::string>* callOrder;
    std::string name;
};

class OpenStreetMapsTest : public ::testing::Test
{
protected:
    // bypassProxies runs in the body, after cacheFolder, server and listener are built and before
    // any test creates a tiles object.
    OpenStreetMapsTest() { bypassProxies(); }

    /** Tiles whose every source fetches from the local server, with the
        mirror's character as the first folder of the path. */
    std::unique_ptr<OpenStreetMaps> makeTiles(int source = 0)
    {
        auto tiles = std::make_unique<OpenStreetMaps>(cacheFolder);
        // Sources 0 to 7 all get a base on the local server. "{mirror}" is left in, so each
        // source's mirror text becomes the first folder of the request path, as in "/a/4/3/5.png"
        // for source 0's first mirror.
        for (int s = 0; s < 8; ++s)
            tiles->setServerBase(s, juce::String(server.baseAddress()) + "/{mirror}");
        tiles->setTileSource(source);
        // Every tiles object made here reports to the fixture's listener.
        // ListenersAreToldLastAddedFirstAndOnlyOnce removes it before adding its own.
        tiles->addListener(&listener);
        return tiles;
    }

    bool waitForRequests(size_t count)
    {
        // Counts requests the server has received, not tiles fetched, so an abandoned or silent
        // download counts as soon as it reaches the server. Returns false after the 10000 limit,
        // and callers turn that into a failed ASSERT.
        return pumpMessagesUntil([&] { return server.requestCount() >= count; }, 10000);
    }

    // Members are built in this order and destroyed in reverse. The tiles objects tests make are
    // locals of the test body, so they are gone before the listener they report to and the server
    // they fetch from.
    const juce::File cacheFolder = freshFolder("tiles");
    LocalHttpServer server;
    RecordingListener listener;
};

TEST_F(OpenStreetMapsTest, TileNumbersWrapWithTheDividendsSign)
{
    struct Case
    {
        int zoom, x, y;
        std::string path;
    };
    // Tile numbers are reduced modulo the width in tiles, keeping the dividend's sign as C++'s %
    // does. At zoom 3 (8 tiles) x 9 becomes 1 but y −1 stays −1. At zoom 2 (4 tiles) −5 becomes −1
    // and 6 becomes 2. At zoom 0 every number becomes 0.
    const Case cases[] = {
        {3, 9, -1, "/a/3/1/-1.png"},
        {3, 8, 8, "/a/3/0/0.png"},
        {2, -5, 6, "/a/2/-1/2.png"},
        {0, 7, -3, "/a/0/0/0.png"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        // Each case has its own server and cache folder, so the request count starts at zero and
        // the one request seen belongs to this case.
        LocalHttpServer own;
        auto tiles = std::make_unique<OpenStreetMaps>(freshFolder("wrap"));
        tiles->setServerBase(0, juce::String(own.baseAddress()) + "/{mirror}");
        // The first fetch returns the placeholder at once and leaves the download pending.
        EXPECT_TRUE(isPlaceholder(tiles->fetchTile(c.zoom, c.x, c.y)));
        ASSERT_TRUE(pumpMessagesUntil([&] { return own.requestCount() == 1; }, 10000));
        EXPECT_EQ(own.requests().at(0), c.path);
    }
}

TEST_F(OpenStreetMapsTest, TwoAsksBeforeTheTileArrivesMakeOneRequestAndTheTileIsCachedInMemoryAndOnDisk)
{
    const auto body = pngTile(juce::Colours::orange);
    // The path is the first mirror "a", then zoom, x and y, for source 0.
    server.setAnswer("/a/4/3/5.png", imageAnswer(body, 300));
    auto tiles = makeTiles();

    // A second ask while the first is still pending joins it: one request is counted, not two.
    EXPECT_TRUE(isPlaceholder(tiles->fetchTile(4, 3, 5)));
    EXPECT_TRUE(isPlaceholder(tiles->fetchTile(4, 3, 5)));
    EXPECT_EQ(tiles->getNumRequests(), 1);

    ASSERT_TRUE(pumpMessagesUntil([&] { return !listener.fetched.empty(); }, 10000));
    EXPECT_EQ(listener.fetched, (std::vector<FetchedTile>{{4, 3, 5}}));
    // Once the listener has been told, nothing is pending and no server is busy.
    EXPECT_EQ(tiles->getNumRequests(), 0);
    EXPECT_EQ(tiles->getNumServersInUse(), 0);

    const auto tile = tiles->fetchTile(4, 3, 5);
    EXPECT_EQ(tile.getPixelAt(10, 10), juce::Colours::orange);
    juce::MemoryBlock onDisk;
    // The disk copy is named source-zoom-x-y, here source 0, zoom 4, tile (3, 5), and holds the
    // bytes exactly as downloaded.
    ASSERT_TRUE(cacheFolder.getChildFile("0-4-3-5.png").loadFileAsData(onDisk));
    EXPECT_TRUE(onDisk.matches(body.data(), body.size()));
    // A short wait to catch any late second download; the third fetch above was answered from
    // memory.
    pumpMessagesFor(100);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(OpenStreetMapsTest, EachSourceDownloadsOnAsManyMirrorsAtOnceAsItHas)
{
    struct Case
    {
        int source;
        size_t running;
        std::set<std::string> mirrors;
        std::string pathBeforeZoom;
    };
    // Each case gives a source, how many downloads it runs at once (its mirror count), the mirror
    // texts its requests carry, and the path it puts before the zoom. Source 4 has a single mirror
    // with empty text; source 9 has none, so it starts nothing.
    const Case cases[] = {
        {0, 3, {"a", "b", "c"}, "/"},
        {3, 3, {"a", "b", "c"}, "/landscape/"},
        {4, 1, {""}, "/terrain/"},
        {5, 4, {"1", "2", "3", "4"}, "/tiles/1.0.0/map/"},
        {6, 4, {"1", "2", "3", "4"}, "/tiles/1.0.0/sat/"},
        {9, 0, {}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.source);
        LocalHttpServer own;
        ScriptedAnswer silent;
        silent.neverAnswer = true;
        // The base "<server>/{mirror}" puts the mirror's character (or
        // nothing) before the source's own path.
        for (const char* mirror : {"", "a", "b", "c", "1", "2", "3", "4"})
            for (int x = 0; x < 6; ++x)
                for (const char* extension : {".png", ".jpg"})
                    own.setAnswer("/" + std::string(mirror) + c.pathBeforeZoom + "5/" + std::to_string(x) +
                                      "/1" + extension,
                                  silent);
        // A fresh folder per case keeps tiles cached by an earlier case out of this one.
        auto tiles = std::make_unique<OpenStreetMaps>(freshFolder("mirrors"));
        tiles->setServerBase(c.source, juce::String(own.baseAddress()) + "/{mirror}");
        tiles->setTileSource(c.source);
        // Six tiles is more than any source has mirrors, so some must wait in the queue.
        for (int x = 0; x < 6; ++x)
            tiles->fetchTile(5, x, 1);

        EXPECT_TRUE(pumpMessagesUntil([&] { return own.requestCount() >= c.running; }, 10000));
        pumpMessagesFor(300); // no further download may start meanwhile
        EXPECT_EQ(own.requestCount(), c.running);
        // The count of pending requests is six even though only the running ones reached the
        // server; for source 9, all six wait.
        EXPECT_EQ(tiles->getNumServersInUse(), static_cast<int>(c.running));
        EXPECT_EQ(tiles->getNumRequests(), 6);

        std::set<std::string> mirrorsUsed;
        for (const auto& target : own.requests())
        {
            EXPECT_NE(target.find(c.pathBeforeZoom + "5/"), std::string::npos) << target;
            // The text between the first two slashes is the mirror. For source 4 the path begins
            // "//terrain/", which yields an empty string.
            mirrorsUsed.insert(target.substr(1, target.find('/', 1) - 1));
        }
        EXPECT_EQ(mirrorsUsed, c.mirrors);
        tiles.reset(); // stops the silent downloads at once
    }
}

TEST_F(OpenStreetMapsTest, AnAbandonedDownloadIsIgnoredAndItsServerIsFreeAtOnce)
{
    server.setAnswer("/terrain/2/1/1.png", imageAnswer(pngTile(juce::Colours::red), 2000));
    server.setAnswer("/terrain/2/2/2.png", imageAnswer(pngTile(juce::Colours::blue)));
    // Source 4 has one server. Its base is replaced on the next line by the plain server address,
    // with no mirror folder, so paths start at "/terrain/".
    auto tiles = makeTiles(4);
    tiles->setServerBase(4, server.baseAddress());

    tiles->fetchTile(2, 1, 1);
    ASSERT_TRUE(waitForRequests(1));
    // Abandoning the queue frees the server at once, without waiting for the running download to
    // end.
    tiles->clearQueue();
    EXPECT_EQ(tiles->getNumServersInUse(), 0);
    // getFreeServer gives the index of a free server of the current source: 0 here, and −1 when
    // none is free.
    EXPECT_EQ(tiles->getFreeServer(), 0);

    // The single server takes the next tile while the abandoned one still runs.
    tiles->fetchTile(2, 2, 2);
    ASSERT_TRUE(pumpMessagesUntil([&] { return !listener.fetched.empty(); }, 10000));
    EXPECT_EQ(server.openConnections(), 1); // the abandoned one is still waiting for its answer

    // The abandoned connection closes in the end. A short pump afterwards gives any late callback
    // for it a chance to show up.
    ASSERT_TRUE(pumpMessagesUntil([&] { return server.openConnections() == 0; }, 10000));
    pumpMessagesFor(200);
    // Only the second tile is reported. The abandoned tile's answer is kept neither in memory nor
    // on disk, and asking for it again returns the placeholder.
    EXPECT_EQ(listener.fetched, (std::vector<FetchedTile>{{2, 2, 2}}));
    EXPECT_FALSE(tiles->getMemoryCache().contains("4-2-1-1.png"));
    EXPECT_FALSE(cacheFolder.getChildFile("4-2-1-1.png").exists());
    EXPECT_TRUE(isPlaceholder(tiles->fetchTile(2, 1, 1)));
}

TEST_F(OpenStreetMapsTest, ATileKeepsTheSourceItWasAskedForWhenTheSourceChangesMeanwhile)
{
    const auto street = pngTile(juce::Colours::orange);
    const auto other = pngTile(juce::Colours::blue);
    server.setAnswer("/a/4/3/5.png", imageAnswer(street, 500));
    server.setAnswer("/seven/a/4/3/5.png", imageAnswer(other));
    auto tiles = makeTiles(0);
    // Source 7's base adds "/seven", so its requests for the same tile can be told apart on the
    // same server.
    tiles->setServerBase(7, juce::String(server.baseAddress()) + "/seven/{mirror}");

    tiles->fetchTile(4, 3, 5);
    ASSERT_TRUE(waitForRequests(1));
    // Switching source neither cancels nor relabels the running download.
    tiles->setTileSource(7);
    EXPECT_TRUE(isPlaceholder(tiles->fetchTile(4, 3, 5)));
    EXPECT_EQ(tiles->getNumRequests(), 2); // the same tile of another source is another tile

    ASSERT_TRUE(pumpMessagesUntil([&] { return listener.fetched.size() >= 2; }, 10000));
    auto& memory = tiles->getMemoryCache();
    // Each tile is kept in memory under its own source's name, orange for 0 and blue for 7, so
    // neither overwrote the other.
    EXPECT_EQ(memory.find("0-4-3-5.png").getPixelAt(9, 9), juce::Colours::orange);
    EXPECT_EQ(memory.find("7-4-3-5.png").getPixelAt(9, 9), juce::Colours::blue);
    for (const auto& [file, body] : {std::pair{"0-4-3-5.png", street}, {"7-4-3-5.png", other}})
    {
        juce::MemoryBlock onDisk;
        ASSERT_TRUE(cacheFolder.getChildFile(file).loadFileAsData(onDisk)) << file;
        EXPECT_TRUE(onDisk.matches(body.data(), body.size())) << file;
    }
    // Both tiles now come from memory: blue for source 7, and after switching back, orange for
    // source 0, with still only the two requests made.
    EXPECT_EQ(tiles->fetchTile(4, 3, 5).getPixelAt(9, 9), juce::Colours::blue);
    tiles->setTileSource(0);
    EXPECT_EQ(tiles->fetchTile(4, 3, 5).getPixelAt(9, 9), juce::Colours::orange);
    EXPECT_EQ(server.requestCount(), 2u);
}

TEST_F(OpenStreetMapsTest, TilesAskedForUnderAnotherSourceWaitForItsServers)
{
    ScriptedAnswer silent;
    silent.neverAnswer = true;
    // The first tile never gets an answer, so source 4's only server stays busy with it.
    server.setAnswer("/terrain/2/0/0.png", silent);
    server.setAnswer("/terrain/2/1/0.png", imageAnswer(pngTile(juce::Colours::red)));
    auto tiles = makeTiles(4);
    tiles->setServerBase(4, server.baseAddress());

    tiles->fetchTile(2, 0, 0); // takes the only server of source 4
    tiles->fetchTile(2, 1, 0); // waits for it
    ASSERT_TRUE(waitForRequests(1));
    // Switching to source 0 does not move the waiting tile onto source 0's free servers; it stays
    // queued for source 4.
    tiles->setTileSource(0);
    pumpMessagesFor(300);
    EXPECT_EQ(server.requestCount(), 1u); // not started on a server of source 0
    EXPECT_EQ(tiles->getNumServersInUse(), 1);
    EXPECT_EQ(tiles->getFreeServer(), 0); // source 0's servers are all free
}

TEST_F(OpenStreetMapsTest, ConnectionsThatGoSilentEndAtTheStallLimitAndFreeTheirServers)
{
    ScriptedAnswer silent;
    silent.neverAnswer = true;
    ScriptedAnswer stopsMidway = imageAnswer(pngTile(juce::Colours::red));
    stopsMidway.pieceBytes = 64;
    stopsMidway.pieceDelayMs = 100000; // the first piece, then nothing
    // Three mirrors for source 0: two never answer, one stops within the body.
    server.setAnswer("/a/5/0/0.png", silent);
    server.setAnswer("/b/5/1/0.png", stopsMidway);
    server.setAnswer("/c/5/2/0.png", silent);
    // The fourth tile's answer is set on all three mirrors, so it is served on whichever server it
    // is given.
    for (const char* mirror : {"a", "b", "c"})
        server.setAnswer(std::string("/") + mirror + "/5/3/0.png",
                         imageAnswer(pngTile(juce::Colours::green)));
    auto tiles = makeTiles(0);
    // A stall limit of 1000 lets both a connection that never answers and one that stops mid-body
    // end within the waits below.
    tiles->setStallLimit(1000);

    // The answers above expect tiles 0, 1 and 2 on mirrors a, b and c in that order. Tile 3 waits
    // for a server to free up.
    for (int x = 0; x < 4; ++x)
        tiles->fetchTile(5, x, 0);
    ASSERT_TRUE(waitForRequests(3));
    // All three servers are busy, so there is no free index.
    EXPECT_EQ(tiles->getFreeServer(), -1);

    ASSERT_TRUE(pumpMessagesUntil([&] { return !listener.fetched.empty(); }, 30000));
    // Only tile 3 is reported; the stalled downloads end without a callback.
    EXPECT_EQ(listener.fetched, (std::vector<FetchedTile>{{5, 3, 0}}));
    ASSERT_TRUE(pumpMessagesUntil([&] { return tiles->getNumRequests() == 0; }, 30000));
    EXPECT_EQ(tiles->getNumServersInUse(), 0);
    // Nothing of the silent ones was kept; they are asked for again.
    for (int x = 0; x < 3; ++x)
        EXPECT_TRUE(isPlaceholder(tiles->fetchTile(5, x, 0))) << x;
    // The three stalled tiles are pending again, one request each.
    EXPECT_EQ(tiles->getNumRequests(), 3);
}

TEST_F(OpenStreetMapsTest, ATileLeftOnDiskIsServedWithoutADownload)
{
    const auto body = pngTile(juce::Colours::green);
    // The file is written before the tiles object exists, so only the disk can supply this tile.
    ASSERT_TRUE(cacheFolder.getChildFile("0-3-1-2.png").replaceWithData(body.data(), body.size()));
    auto tiles = makeTiles();

    // A tile found on disk is returned at once instead of the placeholder, and no request is
    // queued.
    const auto tile = tiles->fetchTile(3, 1, 2);
    EXPECT_EQ(tile.getPixelAt(100, 100), juce::Colours::green);
    EXPECT_EQ(tiles->getNumRequests(), 0);
    // Another source never shares it.
    tiles->setTileSource(7);
    // The cache name starts with the source number, so source 7 misses source 0's file and queues
    // a download.
    EXPECT_TRUE(isPlaceholder(tiles->fetchTile(3, 1, 2)));
    EXPECT_EQ(tiles->getNumRequests(), 1);
    EXPECT_TRUE(waitForRequests(1)); // the abandoned download still reaches the server
    // Abandons that download. The short pump shows that no second request follows.
    tiles->clearQueue();
    pumpMessagesFor(100);
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(OpenStreetMapsTest, AnAnswerThatIsNoUsableTileLeavesThePlaceholderAndIsAskedForAgain)
{
    auto hugeHeader = pngTile(juce::Colours::red, 8, 8);
    hugeHeader[16] = 0x7f; // the header claims a width of about two billion pixels
    auto damaged = pngTile(juce::Colours::red);
    damaged[damaged.size() / 2] ^= 0x55;
    const auto jpeg = jpegTile(juce::Colours::red);
    auto oversized = imageAnswer(pngTile(juce::Colours::red));
    oversized.generatedBytes = 5 * 1024 * 1024; // stopped at 4 MiB
    struct Case
    {
        const char* what;
        ScriptedAnswer answer;
    };
    // None of these answers may leave a tile behind. They are a text body, a 404, a header
    // claiming a huge width, a picture 1100 pixels wide, a PNG cut at 300 bytes, a PNG with its
    // middle byte altered, a body past the size cap, and half a JPEG.
    const Case cases[] = {
        {"text", ScriptedAnswer{200, "<html>Not a tile</html>"}},
        {"not found", ScriptedAnswer{404, "missing"}},
        {"huge picture", imageAnswer(hugeHeader)},
        {"too large a picture", imageAnswer(pngTile(juce::Colours::red, 1100, 8))},
        {"truncated", imageAnswer(pngTile(juce::Colours::red).substr(0, 300))},
        {"damaged", imageAnswer(damaged)},
        {"larger than any tile", oversized},
        {"truncated JPEG", imageAnswer(jpeg.substr(0, jpeg.size() / 2))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case gets its own server, folder, tiles object and listener, so one case cannot
        // leave a file or callback behind for the next.
        LocalHttpServer own;
        own.setAnswer("/a/1/1/1.png", c.answer);
        const auto folder = freshFolder("unusable");
        OpenStreetMaps tiles(folder);
        tiles.setServerBase(0, juce::String(own.baseAddress()) + "/{mirror}");
        RecordingListener heard;
        tiles.addListener(&heard);

        tiles.fetchTile(1, 1, 1);
        // Waits for no pending requests rather than for a callback, since an unusable answer
        // brings none.
        ASSERT_TRUE(pumpMessagesUntil([&] { return tiles.getNumRequests() == 0; }, 10000));
        EXPECT_TRUE(heard.fetched.empty());
        EXPECT_FALSE(folder.getChildFile("0-1-1-1.png").exists());
        EXPECT_TRUE(isPlaceholder(tiles.fetchTile(1, 1, 1)));
        // The failed tile is asked for again, and one request is pending for it.
        EXPECT_EQ(tiles.getNumRequests(), 1);
    }
}

TEST_F(OpenStreetMapsTest, ADamagedCacheFileIsReplacedByAFreshDownload)
{
    // A cache file that is not a picture at all.
    ASSERT_TRUE(cacheFolder.getChildFile("0-2-0-1.png").replaceWithText("half a tile"));
    server.setAnswer("/a/2/0/1.png", imageAnswer(pngTile(juce::Colours::purple)));
    auto tiles = makeTiles();

    // The unreadable disk file counts as missing: the placeholder comes back and a download
    // starts.
    EXPECT_TRUE(isPlaceholder(tiles->fetchTile(2, 0, 1)));
    ASSERT_TRUE(pumpMessagesUntil([&] { return !listener.fetched.empty(); }, 10000));
    EXPECT_EQ(tiles->fetchTile(2, 0, 1).getPixelAt(1, 1), juce::Colours::purple);
    // A second tiles object on the same folder returns the tile at once from disk, showing the bad
    // file was overwritten by the download.
    OpenStreetMaps later(cacheFolder);
    EXPECT_EQ(later.fetchTile(2, 0, 1).getPixelAt(1, 1), juce::Colours::purple);
}

TEST_F(OpenStreetMapsTest, JpegTilesAreDecodedAndKeptAsTheyCame)
{
    const auto body = jpegTile(juce::Colour(0xff2060c0));
    // Source 6's first mirror is "1", and its tiles end in ".jpg".
    server.setAnswer("/1/tiles/1.0.0/sat/6/10/20.jpg", imageAnswer(body));
    auto tiles = makeTiles(6);

    tiles->fetchTile(6, 10, 20);
    ASSERT_TRUE(pumpMessagesUntil([&] { return !listener.fetched.empty(); }, 10000));
    // JPEG is lossy, so the colour is compared within a tolerance rather than exactly.
    EXPECT_TRUE(nearlySameColour(tiles->fetchTile(6, 10, 20).getPixelAt(128, 128), juce::Colour(0xff2060c0)));
    juce::MemoryBlock onDisk;
    // The bytes are stored unchanged, still JPEG, under the same ".png" name pattern as other
    // tiles.
    ASSERT_TRUE(cacheFolder.getChildFile("6-6-10-20.png").loadFileAsData(onDisk));
    EXPECT_TRUE(onDisk.matches(body.data(), body.size()));
}

TEST_F(OpenStreetMapsTest, RequestsNameTheLibraryAsTheirAgent)
{
    server.setAnswer("/a/1/0/0.png", imageAnswer(pngTile(juce::Colours::white)));
    auto tiles = makeTiles();
    tiles->fetchTile(1, 0, 0);
    ASSERT_TRUE(pumpMessagesUntil([&] { return !listener.fetched.empty(); }, 10000));
    // Header lines of the first request the server received; the agent header must appear among
    // them exactly once.
    const auto lines = server.receivedRequests().at(0).headerLines;
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "User-Agent: Tarvo-MapTiles/1.0 (tarvo utility library)"), 1);
}

TEST_F(OpenStreetMapsTest, ListenersAreToldLastAddedFirstAndOnlyOnce)
{
    server.setAnswer("/a/1/1/0.png", imageAnswer(pngTile(juce::Colours::white)));
    std::vector<std::string> order;
    RecordingListener first(&order, "first"), second(&order, "second");
    auto tiles = makeTiles();
    // The fixture's listener is removed so only the two named listeners report.
    tiles->removeListener(&listener);
    tiles->addListener(&first);
    tiles->addListener(&second);
    // Adding first again must neither duplicate it nor move it: the expected order, second then
    // first, shows it keeps its earlier place.
    tiles->addListener(&first);

    tiles->fetchTile(1, 1, 0);
    ASSERT_TRUE(pumpMessagesUntil([&] { return order.size() >= 2; }, 10000));
    // A short extra pump catches a second call to first, which would appear if the repeated add
    // had registered it twice.
    pumpMessagesFor(50);
    EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));
}

TEST_F(OpenStreetMapsTest, TheMemoryCacheStaysWithinItsLimitWhileTheDiskKeepsEveryTile)
{
    constexpr int tileCount = 12;
    for (int x = 0; x < tileCount; ++x)
    {
        const auto body = pngTile(juce::Colour::fromHSV(float(x) / tileCount, 1.0f, 1.0f, 1.0f));
        ASSERT_TRUE(cacheFolder.getChildFile("0-4-" + juce::String(x) + "-0.png")
                        .replaceWithData(body.data(), body.size()));
    }
    auto tiles = makeTiles();
    // Room for four 256 × 256 tiles at 4 bytes a pixel: 4 × 262144 = 1048576 bytes.
    tiles->getMemoryCache().setLimitBytes(4 * 256 * 256 * 4);

    for (int x = 0; x < tileCount; ++x)
        EXPECT_TRUE(tiles->fetchTile(4, x, 0).isValid());
    EXPECT_EQ(tiles->getMemoryCache().getNumTiles(), 4);
    EXPECT_LE(tiles->getMemoryCache().getSizeBytes(), tiles->getMemoryCache().getLimitBytes());
    // The first tile loaded is gone from memory after eleven later ones were added.
    EXPECT_FALSE(tiles->getMemoryCache().contains("0-4-0-0.png"));

    // An evicted tile comes back from disk, without a download.
    EXPECT_EQ(tiles->fetchTile(4, 0, 0).getPixelAt(5, 5), juce::Colour::fromHSV(0.0f, 1.0f, 1.0f, 1.0f));
    EXPECT_EQ(tiles->getNumRequests(), 0);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(OpenStreetMapsTest, TheDefaultCacheIsAPrivateFolderInTheTemporaryFolder)
{
    const auto temporary = freshFolder("tmp");
    // The variable that names the temporary folder: Windows reads TMP first.
#ifdef _WIN32
    const char* const variable = "TMP";
#else
    const char* const variable = "TMPDIR";
#endif
    // The previous value is saved, along with whether it was set at all, so it can be restored or
    // removed afterwards.
    const char* previous = std::getenv(variable);
    const std::string saved = previous != nullptr ? previous : "";
    setEnvironmentVariable(variable, temporary.getFullPathName().toStdString());
    // The default constructor picks its cache folder inside the temporary folder that the variable
    // names.
    OpenStreetMaps tiles;
    const auto folder = tiles.getCacheFolder();
    // The variable is put back right after the folder is read, before any of the checks.
    if (previous != nullptr)
        setEnvironmentVariable(variable, saved);
    else
        unsetEnvironmentVariable(variable);

    EXPECT_EQ(folder.getParentDirectory(), temporary);
    // A folder of its own inside the temporary folder, named with the prefix "mapTiles-" and
    // already created.
    EXPECT_TRUE(folder.getFileName().startsWith("mapTiles-"));
    EXPECT_TRUE(folder.isDirectory());
}

TEST_F(OpenStreetMapsTest, ATileSourceWithoutServersNeverDownloads)
{
    auto tiles = makeTiles(9);
    // Source 9 has no servers, so no index can be free.
    EXPECT_EQ(tiles->getNumServers(), 0);
    EXPECT_EQ(tiles->getFreeServer(), -1);
    EXPECT_TRUE(isPlaceholder(tiles->fetchTile(3, 1, 1)));
    // Zoom −1 and zoom 31 also just give the placeholder.
    EXPECT_TRUE(isPlaceholder(tiles->fetchTile(-1, 0, 0)));
    EXPECT_TRUE(isPlaceholder(tiles->fetchTile(31, 0, 0)));
    pumpMessagesFor(100);
    // After a pause, the server has still seen nothing.
    EXPECT_EQ(server.requestCount(), 0u);
}
} // namespace
} // namespace tarvo::test
