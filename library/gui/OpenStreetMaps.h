#pragma once

#include "gui/TileMemoryCache.h"
#include "util/image/ImageDecoder.h"
#include "util/net/AsyncDownload.h"

#include <juce_graphics/juce_graphics.h>
#include <memory>
#include <vector>

namespace tarvo
{
/** Square 256-pixel tiles of a web-Mercator map (2^zoom × 2^zoom tiles at a
    zoom level), fetched from a tile source's mirror servers, kept in a
    bounded memory cache and in a private disk cache that keeps every tile,
    and announced to listeners when they arrive. Also converts between
    longitude/latitude and map pixels.

    Message thread only: the downloads deliver their data there. */
class OpenStreetMaps
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void tileFetched(int zoom, int tileX, int tileY) = 0;
    };

    struct TileRequest
    {
        std::unique_ptr<AsyncDownload> download; // none while waiting
        int source = 0;                          // the tile source current when the tile was asked for
        int zoom = 0;
        int tileX = 0;
        int tileY = 0;
        int server = -1; // mirror index while downloading
    };

    /** The agent named in every tile request, as public tile services ask. */
    static const char* const userAgent;

    /** Caches on disk in a private per-user child ("mapTiles-<uid>") of the
        temporary folder, made on first use. */
    OpenStreetMaps();
    /** Caches on disk in the given folder; the invalid file caches in memory only. */
    explicit OpenStreetMaps(const juce::File& cacheFolder);
    ~OpenStreetMaps();

    /** Later tiles come from this source. Downloads already running go on
        and are kept as tiles of the source they were asked for. */
    void setTileSource(int source);
    int getTileSource() const noexcept { return tileSource; }

    /** A download that receives no byte for this long (or cannot connect in
        it) ends and frees its server; the tile is asked for again at its next
        fetch. 15 s unless set; at least one second counts. */
    void setStallLimit(int milliseconds);
    int getStallLimit() const noexcept { return stallLimitMs; }
    static constexpr int defaultStallLimitMs = 15000;

    /** Replaces the scheme and host of a source's servers, e.g.
        "http://127.0.0.1:8080" or "file:///srv/tiles"; "{mirror}" in it stands
        for the mirror's character. The empty text restores the default. */
    void setServerBase(int source, const juce::String& base);
    juce::String getServerBase(int source) const;

    void addListener(Listener* listener);
    void removeListener(Listener* listener);

    /** The tile, or a grey placeholder while it is being fetched. */
    juce::Image fetchTile(int zoom, int tileX, int tileY);

    /** Abandons every request; downloads still running finish unheard. */
    void clearQueue();

    /** The zoom is taken within 0 … maximumPixelZoom (the width must fit an int). */
    static int getMapWidthPixels(int zoom);
    /** The zoom is taken within 0 … maximumZoom. */
    static int getMapWidthTiles(int zoom);

    /** The Web Mercator projection covers latitudes up to about ±85.0511°,
        where the map is square. */
    static constexpr double maximumLatitude = 85.05112877980659;
    /** Highest zoom level whose map width in pixels fits an int. */
    static constexpr int maximumPixelZoom = 22;

    /** The conversions keep to the map: a latitude beyond ±maximumLatitude
        (a pole, an infinity) is taken at the map's edge, a longitude beyond
        ±180° likewise, and a pixel outside the map at its edge; a NaN is
        taken as the map's middle (0° or half the width). The results are
        always finite. */
    juce::Point<double> coordinateToDisplay(juce::Point<double> coordinate, int zoom) const;
    juce::Point<double> displayToCoordinate(juce::Point<double> point, int zoom) const;
    juce::Point<double> tileForCoordinate(double latitude, double longitude, int zoom) const;

    /** Longitude and latitude taken into the map as the conversions take them. */
    static juce::Point<double> coordinateOnMap(juce::Point<double> coordinate);

    int getNumServers() const;
    int getFreeServer() const;

    int getTileSize() const noexcept { return tileSize; }

    /** The disk cache folder, made on first use; invalid when there is none. */
    juce::File getCacheFolder();
    void setCacheFolder(const juce::File& folder);

    TileMemoryCache& getMemoryCache() noexcept { return imageCache; }

    /** Requests waiting or downloading, and downloads running (of any source, on any mirror). */
    int getNumRequests() const noexcept { return static_cast<int>(requests.size()); }
    int getNumServersInUse() const;

    /** The cache file name of a tile, which is also its memory-cache key. */
    static juce::String cacheFileName(int source, int zoom, int tileX, int tileY);

    /** What a tile may be: PNG or JPEG of at most 4 MiB and 1024 pixels a
        side (tiles are a few tens of kilobytes, 256 pixels). Tiles from a
        server, a folder and the disk cache are all read within it. */
    static constexpr ImageDecoder::Limits tileLimits{size_t(4) * 1024 * 1024, 1024};

    /** Highest zoom level whose tile numbers fit an int. */
    static constexpr int maximumZoom = 30;

private:
    void startRequests();
    void downloadFinished(AsyncDownload& download, const juce::MemoryBlock& data, bool success);
    juce::Image loadFromDisk(const juce::String& name);
    void writeToDisk(const juce::String& name, const juce::MemoryBlock& data);
    bool isRequested(int source, int zoom, int tileX, int tileY) const;
    void retire(std::unique_ptr<TileRequest> request);
    static juce::Image placeholder();

    std::vector<std::unique_ptr<TileRequest>> requests;
    // Abandoned by clearQueue, kept until their download reports back.
    std::vector<std::unique_ptr<TileRequest>> cancelledRequests;
    // Finished requests, deleted at the next event: a download is never
    // deleted from inside its own completion call.
    std::vector<std::unique_ptr<TileRequest>> retiredRequests;
    juce::File cacheFolder;
    bool cacheFolderResolved = false;
    TileMemoryCache imageCache;
    int tileSource = 0;
    int stallLimitMs = defaultStallLimitMs;
    juce::Array<Listener*> listeners;
    const int tileSize = 256;
    juce::StringArray serverBases; // by source; empty for the default

    JUCE_DECLARE_NON_COPYABLE(OpenStreetMaps)
};
} // namespace tarvo
