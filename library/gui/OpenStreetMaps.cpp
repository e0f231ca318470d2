/*
 * Supplies tiles by file name, first from a memory cache, then from a disk cache in a per-user
 * folder, then by download, and returns a grey placeholder while a tile is missing. Requests wait
 * in requests until startRequests gives one a free server and an AsyncDownload. downloadFinished
 * decodes the result, stores it in both caches and tells the listeners. Requests abandoned by
 * clearQueue move to cancelledRequests until their download ends. Finished requests go to
 * retiredRequests and are deleted on a later fetchTile or completion, not inside their own
 * download's callback.
 */
#include "gui/OpenStreetMaps.h"

#include "gui/PrivateFolder.h"
#include "gui/TileSources.h"

#include <algorithm>
#include <cmath>

namespace tarvo
{
const char* const OpenStreetMaps::userAgent = "Tarvo-MapTiles/1.0 (tarvo utility library)";

OpenStreetMaps::OpenStreetMaps() = default;

OpenStreetMaps::OpenStreetMaps(const juce::File& folder)
{
    setCacheFolder(folder);
}

OpenStreetMaps::~OpenStreetMaps()
{
    // Each download stops its transfer and waits for its thread.
    requests.clear();
    cancelledRequests.clear();
    retiredRequests.clear();
}

void OpenStreetMaps::setTileSource(int source)
{
    tileSource = source;
    // Tiles of this source asked for earlier may wait for a server of it.
    startRequests();
}

void OpenStreetMaps::setStallLimit(int milliseconds)
{
    // Example: 200 ms becomes 1000. Only downloads started afterwards use the new limit.
    stallLimitMs = std::max(1000, milliseconds);
}

void OpenStreetMaps::setServerBase(int source, const juce::String& base)
{
    if (findTileSource(source) == nullptr)
        return;
    // Grows the array with empty entries: setting source 3 on a one-entry array adds indices 1 to
    // 3, and the other sources stay on their defaults.
    while (serverBases.size() <= source)
        serverBases.add({});
    serverBases.set(source, base.trim());
}

juce::String OpenStreetMaps::getServerBase(int source) const
{
    const auto* found = findTileSource(source);
    if (found == nullptr)
        return {};
    // Out-of-range indices read as empty, so an unset or empty base falls back to the source's
    // default.
    const auto base = serverBases[source];
    return base.isNotEmpty() ? base : juce::String(found->defaultBase);
}

void OpenStreetMaps::addListener(Listener* listener)
{
    listeners.addIfNotAlreadyThere(listener);
}

void OpenStreetMaps::removeListener(Listener* listener)
{
    listeners.removeFirstMatchingValue(listener);
}

juce::String OpenStreetMaps::cacheFileName(int source, int zoom, int tileX, int tileY)
{
    // The source is part of the name, so tiles of different sources never share a cache entry or a
    // file.
    return juce::String(source) + "-" + juce::String(zoom) + "-" + juce::String(tileX) + "-" +
           juce::String(tileY) + ".png";
}

juce::Image OpenStreetMaps::placeholder()
{
    juce::Image image(juce::Image::ARGB, 256, 256, false);
    image.clear(image.getBounds(), juce::Colour(0xff808080));
    return image;
}

juce::Image OpenStreetMaps::fetchTile(int zoom, int tileX, int tileY)
{
    retiredRequests.clear();
    if (zoom < 0 || zoom > maximumZoom)
        return placeholder();

    // Example: at zoom 2 there are 4 tiles a row, so tileX 5 becomes 1.
    const int n = 1 << zoom;
    tileX %= n; // the remainder keeps the dividend's sign
    tileY %= n;
    const auto name = cacheFileName(tileSource, zoom, tileX, tileY);

    if (imageCache.contains(name))
        return imageCache.find(name);

    auto image = loadFromDisk(name);
    if (image.isValid())
    {
        imageCache.store(name, image);
        return image;
    }

    // A tile already queued or downloading is not asked for twice. The placeholder is returned
    // either way, and tileFetched later tells listeners to ask again.
    if (!isRequested(tileSource, zoom, tileX, tileY))
    {
        auto request = std::make_unique<TileRequest>();
        request->source = tileSource;
        request->zoom = zoom;
        request->tileX = tileX;
        request->tileY = tileY;
        requests.push_back(std::move(request));
        startRequests();
    }
    return placeholder();
}

bool OpenStreetMaps::isRequested(int source, int zoom, int tileX, int tileY) const
{
    for (const auto& request : requests)
        if (request->source == source && request->zoom == zoom && request->tileX == tileX &&
            request->tileY == tileY)
            return true;
    return false;
}

juce::Image OpenStreetMaps::loadFromDisk(const juce::String& name)
{
    const auto folder = getCacheFolder();
    if (folder == juce::File())
        return {};
    const auto file = folder.getChildFile(name);
    if (!file.existsAsFile())
        return {};

    juce::MemoryBlock data;
    // The size is checked before loading, so an oversized file is never read; that file, or one
    // that does not decode, is deleted below.
    if (file.getSize() <= static_cast<juce::int64>(tileLimits.maximumFileBytes) && file.loadFileAsData(data))
    {
        auto image = ImageDecoder::decode(data.getData(), data.getSize(), tileLimits);
        if (image.isValid())
            return image;
    }
    // A damaged file would hide the tile for good: drop it and fetch anew.
    file.deleteFile();
    return {};
}

void OpenStreetMaps::writeToDisk(const juce::String& name, const juce::MemoryBlock& data)
{
    const auto folder = getCacheFolder();
    if (folder == juce::File())
        return;
    // Written beside the target and moved over it, so a crash never leaves half a tile.
    juce::TemporaryFile temporary(folder.getChildFile(name));
    if (temporary.getFile().replaceWithData(data.getData(), data.getSize()))
        temporary.overwriteTargetFileWithTemporary();
}

void OpenStreetMaps::clearQueue()
{
    // Running downloads are kept in cancelledRequests until their completion call; requests not
    // yet started are simply dropped.
    for (auto& request : requests)
        if (request->download != nullptr)
            cancelledRequests.push_back(std::move(request));
    requests.clear();
}

int OpenStreetMaps::getMapWidthPixels(int zoom)
{
    return 256 * getMapWidthTiles(juce::jlimit(0, maximumPixelZoom, zoom));
}

int OpenStreetMaps::getMapWidthTiles(int zoom)
{
    return 1 << juce::jlimit(0, maximumZoom, zoom);
}

namespace
{
/** The value within [low, high]; NaN becomes the middle. */
double within(double value, double low, double high)
{
    if (std::isnan(value))
        return (low + high) / 2.0;
    return std::min(std::max(value, low), high);
}
} // namespace

juce::Point<double> OpenStreetMaps::coordinateOnMap(juce::Point<double> coordinate)
{
    return {within(coordinate.x, -180.0, 180.0), within(coordinate.y, -maximumLatitude, maximumLatitude)};
}

juce::Point<double> OpenStreetMaps::coordinateToDisplay(juce::Point<double> coordinate, int zoom) const
{
    const auto onMap = coordinateOnMap(coordinate);
    const double width = tileSize * std::pow(2.0, zoom);
    const double pi = juce::MathConstants<double>::pi;
    const double x = (onMap.x + 180.0) * width / 360.0;
    // Web Mercator: x grows linearly with longitude, and y with the logarithm of tan(45° +
    // latitude/2), so the map's maximum latitude lands on the top edge.
    const double y = (1.0 - std::log(std::tan(onMap.y * pi / 180.0 * 0.5 + pi / 4.0)) / pi) * 0.5 * width;
    // Rounding at the edges must not step off the map either.
    return {within(x, 0.0, width), within(y, 0.0, width)};
}

juce::Point<double> OpenStreetMaps::displayToCoordinate(juce::Point<double> point, int zoom) const
{
    const double width = std::pow(2.0, zoom) * 256.0;
    const double pi = juce::MathConstants<double>::pi;
    const double x = within(point.x, 0.0, width);
    const double y = within(point.y, 0.0, width);
    const double longitude = 360.0 / width * x - 180.0;
    // This inverts coordinateToDisplay: at zoom 0 the point (128, 128) gives longitude 0 and
    // latitude atan(sinh(0)) = 0.
    const double latitude = std::atan(std::sinh((1.0 - 2.0 / width * y) * pi)) * 180.0 / pi;
    return coordinateOnMap({longitude, latitude});
}

juce::Point<double> OpenStreetMaps::tileForCoordinate(double latitude, double longitude, int zoom) const
{
    // Latitude comes first here. The result is a fractional tile position, whose integer parts are
    // the tile indices; for example, (0, 0) at zoom 1 gives (1, 1).
    const auto onMap = coordinateOnMap({longitude, latitude});
    const double n = static_cast<double>(getMapWidthTiles(zoom));
    const double phi = juce::degreesToRadians(onMap.y);
    const double pi = juce::MathConstants<double>::pi;
    const double x = (onMap.x + 180.0) / 360.0 * n;
    const double y = (1.0 - std::log(1.0 / std::cos(phi) + std::tan(phi)) / pi) * 0.5 * n;
    return {within(x, 0.0, n), within(y, 0.0, n)};
}

int OpenStreetMaps::getNumServers() const
{
    const auto* source = findTileSource(tileSource);
    return source == nullptr ? 0 : source->numServers();
}

int OpenStreetMaps::getFreeServer() const
{
    // Returns the lowest-numbered server with no request of the current source on it. It returns
    // -1 when all servers are busy, or when the source is unknown and so has none. This keeps each
    // server to one download.
    for (int server = 0; server < getNumServers(); ++server)
    {
        const auto busy = std::any_of(requests.begin(), requests.end(),
                                      [&](const auto& request)
                                      { return request->source == tileSource && request->server == server; });
        if (!busy)
            return server;
    }
    return -1;
}

int OpenStreetMaps::getNumServersInUse() const
{
    // Counts requests of every source, not only the current one.
    return static_cast<int>(std::count_if(requests.begin(), requests.end(),
                                          [](const auto& request) { return request->server >= 0; }));
}

juce::File OpenStreetMaps::getCacheFolder()
{
    // Resolved only once. An empty result turns off the disk cache, since loading and writing both
    // return early on it.
    if (!cacheFolderResolved)
    {
        cacheFolderResolved = true;
        cacheFolder = openPrivateFolder(juce::File::getSpecialLocation(juce::File::tempDirectory),
                                        perUserFolderName("mapTiles"));
    }
    return cacheFolder;
}

void OpenStreetMaps::setCacheFolder(const juce::File& folder)
{
    // Marking the folder resolved means the default folder is never made; an empty File turns the
    // disk cache off.
    cacheFolderResolved = true;
    cacheFolder = folder;
    if (folder != juce::File())
        folder.createDirectory();
}

void OpenStreetMaps::startRequests()
{
    const auto* source = findTileSource(tileSource);
    if (source == nullptr)
        return;
    // With no free server nothing starts; the next completion calls this again.
    const int server = getFreeServer();
    if (server < 0)
        return;

    // Tiles asked for under another source wait until it is current again.
    for (auto& request : requests)
    {
        // Skips requests that are already downloading. Only the first waiting request gets the
        // free server, so each call starts at most one download.
        if (request->download != nullptr || request->source != tileSource)
            continue;
        const auto address = tileAddress(*source, getServerBase(tileSource), server, request->zoom,
                                         request->tileX, request->tileY);
        request->server = server;
        // The stall limit ends a connection that goes silent, so it cannot
        // hold its server for ever.
        request->download = std::make_unique<AsyncDownload>(
            address,
            [this](AsyncDownload& download, juce::MemoryBlock data, bool success)
            { downloadFinished(download, data, success); },
            stallLimitMs, juce::String("User-Agent: ") + userAgent,
            static_cast<juce::int64>(tileLimits.maximumFileBytes));
        return;
    }
}

void OpenStreetMaps::retire(std::unique_ptr<TileRequest> request)
{
    // Deleting here could destroy a download from inside its own completion call, so the request
    // is parked until the next fetchTile or completion.
    retiredRequests.push_back(std::move(request));
}

void OpenStreetMaps::downloadFinished(AsyncDownload& download, const juce::MemoryBlock& data, bool success)
{
    // Requests finished earlier are no longer inside their own completion call.
    std::vector<std::unique_ptr<TileRequest>> earlier;
    earlier.swap(retiredRequests);
    earlier.clear();

    const auto owns = [&](const std::unique_ptr<TileRequest>& request)
    { return request->download.get() == &download; };
    const auto found = std::find_if(requests.begin(), requests.end(), owns);
    if (found == requests.end())
    {
        // Abandoned by clearQueue: nothing of it is kept, and it is let go now
        // rather than at the end of the object's life.
        const auto cancelled = std::find_if(cancelledRequests.begin(), cancelledRequests.end(), owns);
        if (cancelled != cancelledRequests.end())
        {
            retire(std::move(*cancelled));
            cancelledRequests.erase(cancelled);
        }
        startRequests();
        return;
    }

    // Erasing the request frees its server for getFreeServer. A failed or undecodable download
    // caches nothing, so a later fetchTile queues the tile again.
    auto request = std::move(*found);
    requests.erase(found);
    request->server = -1;

    if (success)
    {
        auto image = ImageDecoder::decode(data.getData(), data.getSize(), tileLimits);
        if (image.isValid())
        {
            const auto name = cacheFileName(request->source, request->zoom, request->tileX, request->tileY);
            imageCache.store(name, image);
            // The raw downloaded bytes are written, not a re-encoding of the decoded image.
            writeToDisk(name, data);
            // The last added first; a listener may remove itself meanwhile.
            for (int i = listeners.size(); --i >= 0;)
                if (i < listeners.size())
                    listeners.getUnchecked(i)->tileFetched(request->zoom, request->tileX, request->tileY);
        }
    }

    retire(std::move(request));
    // Each completion hands its server to the next waiting request.
    startRequests();
}
} // namespace tarvo
