/*
 * Maps symbol names to code points of the Material Icons font and draws them. A name goes through
 * a hash built once from the static table, and any name the table lacks gets the fallback code
 * point. draw() then renders that single code point in the icon font, whose family is registered
 * on first use and cached. Every size comes from emPerPoint: boxSide() gives the square a symbol
 * takes and font() the glyph's pixel size. pixmap() combines both to render a symbol into a
 * transparent square at a device pixel ratio.
 */
#include "Symbols.h"

#include "foundation/Bundle.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>

#include <cmath>
#include <utility>

namespace ui {

namespace {

// System symbol names and the Material Icons codepoints drawn for them (glyph name beside).
const std::pair<const char*, char32_t> symbolTable[] = {
    // The application's own symbols.
    {"bolt.fill", 0xea0b},                  // bolt
    {"tray", 0xe156},                       // inbox
    {"tray.fill", 0xe156},                  // inbox
    {"tray.2.fill", 0xe97f},                // all_inbox
    {"tray.2", 0xe97f},                     // all_inbox
    {"iphone.and.arrow.forward", 0xf05c},   // send_to_mobile
    {"doc.on.doc", 0xe14d},                 // content_copy
    {"doc.on.doc.fill", 0xe14d},            // content_copy
    {"bell.fill", 0xe7f4},                  // notifications
    {"list.bullet.rectangle.fill", 0xe0ee}, // list_alt
    {"square.grid.2x2.fill", 0xe9b0},       // grid_view
    {"questionmark.circle.fill", 0xe887},   // help
    // Common names a webhook's icon may hold.
    {"bolt", 0xea0b},                                    // bolt
    {"bell", 0xe7f5},                                    // notifications_none
    {"bell.badge.fill", 0xe7f7},                         // notifications_active
    {"bell.badge", 0xe7f7},                              // notifications_active
    {"star", 0xe83a},                                    // star_border
    {"star.fill", 0xe838},                               // star
    {"heart", 0xe87e},                                   // favorite_border
    {"heart.fill", 0xe87d},                              // favorite
    {"house", 0xe88a},                                   // home
    {"house.fill", 0xe88a},                              // home
    {"building.2.fill", 0xe0af},                         // business
    {"building.2", 0xe0af},                              // business
    {"cart", 0xe8cc},                                    // shopping_cart
    {"cart.fill", 0xe8cc},                               // shopping_cart
    {"bag", 0xf1cc},                                     // shopping_bag
    {"bag.fill", 0xf1cc},                                // shopping_bag
    {"creditcard", 0xe870},                              // credit_card
    {"creditcard.fill", 0xe870},                         // credit_card
    {"dollarsign.circle", 0xe263},                       // monetization_on
    {"dollarsign.circle.fill", 0xe263},                  // monetization_on
    {"shippingbox", 0xe1a1},                             // inventory_2
    {"shippingbox.fill", 0xe1a1},                        // inventory_2
    {"gift", 0xe8f6},                                    // card_giftcard
    {"gift.fill", 0xe8f6},                               // card_giftcard
    {"envelope", 0xe158},                                // mail
    {"envelope.fill", 0xe158},                           // mail
    {"paperplane", 0xe163},                              // send
    {"paperplane.fill", 0xe163},                         // send
    {"message", 0xe0c9},                                 // message
    {"message.fill", 0xe0c9},                            // message
    {"bubble.left", 0xe0ca},                             // chat_bubble
    {"bubble.left.fill", 0xe0ca},                        // chat_bubble
    {"bubble.left.and.bubble.right.fill", 0xe0bf},       // forum
    {"megaphone", 0xef49},                               // campaign
    {"megaphone.fill", 0xef49},                          // campaign
    {"phone", 0xe0cd},                                   // phone
    {"phone.fill", 0xe0cd},                              // phone
    {"iphone", 0xe325},                                  // phone_iphone
    {"laptopcomputer", 0xe31e},                          // laptop
    {"desktopcomputer", 0xe30b},                         // desktop_mac
    {"applewatch", 0xe334},                              // watch
    {"printer", 0xe8ad},                                 // print
    {"printer.fill", 0xe8ad},                            // print
    {"cpu", 0xe322},                                     // memory
    {"server.rack", 0xe875},                             // dns
    {"externaldrive", 0xe1db},                           // storage
    {"externaldrive.fill", 0xe1db},                      // storage
    {"network", 0xe9f4},                                 // hub
    {"wifi", 0xe63e},                                    // wifi
    {"antenna.radiowaves.left.and.right", 0xe51e},       // sensors
    {"globe", 0xe80b},                                   // public
    {"link", 0xe157},                                    // link
    {"terminal", 0xeb8e},                                // terminal
    {"terminal.fill", 0xeb8e},                           // terminal
    {"chevron.left.forwardslash.chevron.right", 0xe86f}, // code
    {"ladybug", 0xe868},                                 // bug_report
    {"ladybug.fill", 0xe868},                            // bug_report
    {"ant.fill", 0xe868},                                // bug_report
    {"gear", 0xe8b8},                                    // settings
    {"gearshape", 0xe8b8},                               // settings
    {"gearshape.fill", 0xe8b8},                          // settings
    {"hammer", 0xf10b},                                  // handyman
    {"hammer.fill", 0xf10b},                             // handyman
    {"wrench", 0xe869},                                  // build
    {"wrench.fill", 0xe869},                             // build
    {"wrench.and.screwdriver", 0xe869},                  // build
    {"wrench.and.screwdriver.fill", 0xe869},             // build
    {"lock", 0xe897},                                    // lock
    {"lock.fill", 0xe897},                               // lock
    {"key", 0xe0da},                                     // vpn_key
    {"key.fill", 0xe0da},                                // vpn_key
    {"shield", 0xe9e0},                                  // shield
    {"shield.fill", 0xe9e0},                             // shield
    {"eye", 0xe8f4},                                     // visibility
    {"eye.fill", 0xe8f4},                                // visibility
    {"magnifyingglass", 0xe8b6},                         // search
    {"person", 0xe7fd},                                  // person
    {"person.fill", 0xe7fd},                             // person
    {"person.2", 0xe7ef},                                // group
    {"person.2.fill", 0xe7ef},                           // group
    {"person.crop.circle", 0xe853},                      // account_circle
    {"person.crop.circle.fill", 0xe853},                 // account_circle
    {"chart.bar", 0xe26b},                               // bar_chart
    {"chart.bar.fill", 0xe26b},                          // bar_chart
    {"chart.line.uptrend.xyaxis", 0xe8e5},               // trending_up
    {"calendar", 0xe935},                                // calendar_today
    {"clock", 0xe8b5},                                   // schedule
    {"clock.fill", 0xe8b5},                              // schedule
    {"alarm", 0xe855},                                   // alarm
    {"alarm.fill", 0xe855},                              // alarm
    {"timer", 0xe425},                                   // timer
    {"exclamationmark.triangle", 0xe002},                // warning
    {"exclamationmark.triangle.fill", 0xe002},           // warning
    {"exclamationmark.circle", 0xe000},                  // error
    {"exclamationmark.circle.fill", 0xe000},             // error
    {"checkmark", 0xe5ca},                               // check
    {"checkmark.circle", 0xe86c},                        // check_circle
    {"checkmark.circle.fill", 0xe86c},                   // check_circle
    {"xmark", 0xe5cd},                                   // close
    {"xmark.circle", 0xe5c9},                            // cancel
    {"xmark.circle.fill", 0xe5c9},                       // cancel
    {"info.circle", 0xe88e},                             // info
    {"info.circle.fill", 0xe88e},                        // info
    {"questionmark.circle", 0xe8fd},                     // help_outline
    {"questionmark", 0xeb8b},                            // question_mark
    {"flame", 0xef55},                                   // local_fire_department
    {"flame.fill", 0xef55},                              // local_fire_department
    {"cloud", 0xe2bd},                                   // cloud
    {"cloud.fill", 0xe2bd},                              // cloud
    {"sun.max", 0xe430},                                 // wb_sunny
    {"sun.max.fill", 0xe430},                            // wb_sunny
    {"moon", 0xe51c},                                    // dark_mode
    {"moon.fill", 0xe51c},                               // dark_mode
    {"leaf", 0xea35},                                    // eco
    {"leaf.fill", 0xea35},                               // eco
    {"drop", 0xe798},                                    // water_drop
    {"drop.fill", 0xe798},                               // water_drop
    {"car", 0xe531},                                     // directions_car
    {"car.fill", 0xe531},                                // directions_car
    {"airplane", 0xe539},                                // flight
    {"map", 0xe55b},                                     // map
    {"map.fill", 0xe55b},                                // map
    {"mappin", 0xe55f},                                  // place
    {"mappin.circle.fill", 0xe0c8},                      // location_on
    {"location", 0xe0c8},                                // location_on
    {"location.fill", 0xe0c8},                           // location_on
    {"bookmark", 0xe866},                                // bookmark
    {"bookmark.fill", 0xe866},                           // bookmark
    {"tag", 0xf05b},                                     // sell
    {"tag.fill", 0xf05b},                                // sell
    {"flag", 0xe153},                                    // flag
    {"flag.fill", 0xe153},                               // flag
    {"doc", 0xe873},                                     // description
    {"doc.fill", 0xe873},                                // description
    {"doc.text", 0xef42},                                // article
    {"doc.text.fill", 0xef42},                           // article
    {"folder", 0xe2c7},                                  // folder
    {"folder.fill", 0xe2c7},                             // folder
    {"camera", 0xe412},                                  // photo_camera
    {"camera.fill", 0xe412},                             // photo_camera
    {"photo", 0xe3f4},                                   // image
    {"photo.fill", 0xe3f4},                              // image
    {"music.note", 0xe405},                              // music_note
    {"gamecontroller", 0xea28},                          // sports_esports
    {"gamecontroller.fill", 0xea28},                     // sports_esports
    {"trophy", 0xea23},                                  // emoji_events
    {"trophy.fill", 0xea23},                             // emoji_events
    {"sparkles", 0xe65f},                                // auto_awesome
    {"lightbulb", 0xe0f0},                               // lightbulb
    {"lightbulb.fill", 0xe0f0},                          // lightbulb
    {"hand.thumbsup", 0xe8dc},                           // thumb_up
    {"hand.thumbsup.fill", 0xe8dc},                      // thumb_up
    {"cup.and.saucer", 0xe541},                          // local_cafe
    {"cup.and.saucer.fill", 0xe541},                     // local_cafe
    {"fork.knife", 0xe56c},                              // restaurant
    {"arrow.clockwise", 0xe5d5},                         // refresh
    {"arrow.triangle.2.circlepath", 0xe627},             // sync
    {"arrow.down.circle", 0xf090},                       // download
    {"arrow.up.circle", 0xf09b},                         // upload
    {"square.and.arrow.up", 0xe80d},                     // share
    {"icloud", 0xe2bd},                                  // cloud
    {"icloud.fill", 0xe2bd},                             // cloud
    {"icloud.and.arrow.up", 0xe2c3},                     // cloud_upload
    {"icloud.and.arrow.down", 0xe2c0},                   // cloud_download
    {"list.bullet", 0xe8ef},                             // view_list
    {"square.grid.2x2", 0xe9b0},                         // grid_view
    {"rectangle.grid.2x2", 0xe9b0},                      // grid_view
    {"app.badge", 0xe5c3},                               // apps
    {"apps.iphone", 0xe5c3},                             // apps
    {"circle", 0xef4a},                                  // circle
    {"circle.fill", 0xef4a},                             // circle
    {"webhook", 0xeb92},                                 // webhook
    {"rocket", 0xeb9b},                                  // rocket_launch
    {"rocket.fill", 0xeb9b},                             // rocket_launch
};

// Used by glyph() for every name the table lacks and returned by fallbackGlyph(). It equals the
// "webhook" entry, so that name and unknown names draw alike.
constexpr char32_t fallback = 0xeb92; // webhook

// Builds the name-to-code-point hash on the first call and returns that same instance afterwards.
// C++ initializes the function-local static once, even when several threads make the first call
// together.
const QHash<QString, char32_t>& table()
{
    static const QHash<QString, char32_t> hash = [] {
        QHash<QString, char32_t> h;
        // Names go in in table order. QHash::insert replaces an existing key's value, so a name
        // listed twice would keep its later entry. Many names sharing one code point is fine.
        for (const auto& [name, codepoint] : symbolTable)
            h.insert(QString::fromLatin1(name), codepoint);
        return h;
    }();
    return hash;
}

// The font ships in the resource folder where the system does not provide it.
QString fontFamily()
{
    // Resolved once per process. The first call registers the font and caches the family name, or
    // an empty string when no candidate yields one, and that result is never retried.
    static const QString family = [] {
        // The bundled copy under the main bundle's resource folder comes before the path given by
        // the MARLUNE_SYMBOL_FONT_SYSTEM_PATH macro, so the bundled file wins when both exist.
        const QStringList candidates{
            QDir(foundation::Bundle::main().resourcePath()).filePath(QStringLiteral("fonts/MaterialIcons-Regular.ttf")),
            QStringLiteral(MARLUNE_SYMBOL_FONT_SYSTEM_PATH)};
        for (const QString& path : candidates) {
            // A file that is not there is skipped without touching the font database.
            if (!QFile::exists(path))
                continue;
            // addApplicationFont returns -1 when the file cannot be loaded.
            // applicationFontFamilies then gives an empty list, so the candidate is passed over
            // and the loop tries the next one.
            const int id = QFontDatabase::addApplicationFont(path);
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            // A font file may declare several families, and the first one is taken.
            if (!families.isEmpty())
                return families.first();
        }
        // No candidate produced a family. The empty result makes isFontAvailable() false for the
        // rest of the process.
        return QString();
    }();
    return family;
}

// A Material glyph fills about four fifths of its em square; a symbol beside text of a given
// size looks right when the glyph is a little taller than that text.
constexpr qreal emPerPoint = 1.3;

} // namespace

// Exact, case-sensitive match against the table keys, so "Bolt" or "bolt " finds nothing.
std::optional<char32_t> Symbols::lookup(const QString& name)
{
    const auto it = table().constFind(name);
    // An unknown name yields no value here, leaving the substitute to the caller; glyph() supplies
    // the fallback.
    if (it == table().constEnd())
        return std::nullopt;
    return *it;
}

char32_t Symbols::glyph(const QString& name)
{
    // Always gives a code point: "tray" gives its table entry, while an unknown name gives the
    // fallback.
    return lookup(name).value_or(fallback);
}
char32_t Symbols::fallbackGlyph()
{
    return fallback;
}
QStringList Symbols::names()
{
    // Keys come in hash order, not table order, and each name appears once.
    return table().keys();
}

bool Symbols::isFontAvailable()
{
    // Because fontFamily() caches its result, this answer stays the same for the whole process.
    return !fontFamily().isEmpty();
}

qreal Symbols::boxSide(qreal pointSize)
{
    // Rounded up to whole units. At 13 points, 13 × 1.3 = 16.9, so the side is 17. Callers
    // truncate this to int and use it as both width and height.
    return std::ceil(pointSize * emPerPoint);
}

QFont Symbols::font(qreal pointSize)
{
    // When no font could be registered the family is empty; isFontAvailable() reports that case.
    QFont font(fontFamily());
    // A pixel size rather than a point size, so the glyph's height tracks boxSide() and not screen
    // DPI. At 13 points, lround(16.9) = 17 pixels, the same as the box. At 12.5 points,
    // lround(16.25) = 16 while the box is 17, and centring absorbs the spare pixel. Sizes that
    // round to 0 are clamped to 1, since a pixel size must be positive.
    font.setPixelSize(std::max(1, int(std::lround(pointSize * emPerPoint))));
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void Symbols::draw(QPainter& painter, const QRectF& rect, const QString& name, qreal pointSize, const QColor& color)
{
    // Unknown names still draw, because glyph() substitutes the fallback.
    const char32_t codepoint = glyph(name);
    // Saved so that the hints, font and pen set below leave the caller's painter unchanged after
    // restore().
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font(pointSize));
    painter.setPen(color);
    // The code point becomes a one-character string (a surrogate pair above U+FFFF) and is centred
    // both ways in rect, so a glyph smaller than the box sits in its middle.
    painter.drawText(rect, Qt::AlignCenter, QString::fromUcs4(&codepoint, 1));
    painter.restore();
}

QPixmap Symbols::pixmap(const QString& name, qreal pointSize, const QColor& color, qreal devicePixelRatio)
{
    // Logical side, for example 17 at 13 points.
    const int side = int(boxSide(pointSize));
    // The backing store is in device pixels: at ratio 2 the 17-unit box becomes 34 × 34 pixels.
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    // With the ratio set, the painter works in logical units. The draw rectangle stays 0,0,17,17
    // while the glyph is rasterized at full device resolution.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined, so it is cleared to transparent and only the glyph
    // ends up opaque.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    draw(painter, QRectF(0, 0, side, side), name, pointSize, color);
    return pixmap;
}

} // namespace ui
