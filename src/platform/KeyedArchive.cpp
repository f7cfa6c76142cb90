/*
 * Converts attributed text to and from keyed archives kept in binary property lists. To decode,
 * BinaryPlist::read parses the bytes. Unarchiver then walks from "$top"/"root" through UIDs into
 * "$objects" and checks each object's class against an allow-list for the place where it stands.
 * It builds attribute sets through per-object caches and AttributePool, so equal dictionaries and
 * equal pictures share storage, and any structural fault clears one flag that fails the whole
 * result. To encode, Archiver appends objects to "$objects" and reuses an existing object wherever
 * the content matches, then wraps the list in the top-level dictionary. Both directions store the
 * runs in the same way: "NSAttributeInfo" holds pairs of varints, a run length and an index into
 * the attribute palette.
 */
#include "platform/KeyedArchive.h"

#include "platform/BinaryPlist.h"
#include "platform/ImageProbe.h"

#include <QHash>
#include <QSet>

#include <cmath>

using BinaryPlist::Document;
using BinaryPlist::Object;

namespace {

// The only "$archiver" value accepted when the key is present, and the value always written.
const QString kArchiver = QStringLiteral("NSKeyedArchiver");

// The classes a page may need, each with the places where it may stand. Helper classes (a colour
// space, a bitmap representation, text tabs, text lists) are accepted only inside their owner.
enum class Allowed { attributedString, string, dictionary, array, data, url, font, color, paragraphStyle,
                     attachment, image, colorSpace, bitmapRep, textTab, textList };

// Mutable and immutable spellings of a class map to the same role. A name not in this table has no
// role unless one of its class hints is in the table.
const QHash<QString, Allowed>& classTable()
{
    static const QHash<QString, Allowed> table = {
        {"NSAttributedString", Allowed::attributedString},
        {"NSMutableAttributedString", Allowed::attributedString},
        {"NSTextStorage", Allowed::attributedString},
        {"NSString", Allowed::string},
        {"NSMutableString", Allowed::string},
        {"NSDictionary", Allowed::dictionary},
        {"NSMutableDictionary", Allowed::dictionary},
        {"NSArray", Allowed::array},
        {"NSMutableArray", Allowed::array},
        {"NSData", Allowed::data},
        {"NSMutableData", Allowed::data},
        {"NSURL", Allowed::url},
        {"NSFont", Allowed::font},
        {"NSColor", Allowed::color},
        {"NSParagraphStyle", Allowed::paragraphStyle},
        {"NSMutableParagraphStyle", Allowed::paragraphStyle},
        {"NSTextAttachment", Allowed::attachment},
        {"NSImage", Allowed::image},
        {"NSColorSpace", Allowed::colorSpace},
        {"NSBitmapImageRep", Allowed::bitmapRep},
        {"NSTextTab", Allowed::textTab},
        {"NSTextList", Allowed::textList},
    };
    return table;
}

// Bounds the recursion through colour fallbacks and URL bases to depths 0 to 8, so a
// self-referencing chain ends with no value instead of recursing without end.
constexpr int kMaxNesting = 8;

// The attribute sets of one archive, each kept once, so that runs share them. Pictures are first
// made one buffer per distinct content; sets are then told apart by picture identity, never by
// reading picture bytes again, which a crafted archive could otherwise ask for at every run.
class AttributePool {
public:
    // The picture is swapped for its pooled buffer before hashing, so equal pictures compare as
    // the same buffer. Entries with equal hashes sit next to each other in the multi-hash, and the
    // loop checks each of them with samePooled. It returns an existing set on a match and stores a
    // new one otherwise.
    SharedAttributes add(TextAttributes attributes)
    {
        if (attributes.attachment)
            attributes.attachment->imageData = picture(attributes.attachment->imageData);
        const size_t hash = qHash(attributes);
        for (auto it = m_sets.constFind(hash); it != m_sets.cend() && it.key() == hash; ++it) {
            if (samePooled(**it, attributes))
                return *it;
        }
        const SharedAttributes set(std::move(attributes));
        m_sets.insert(hash, set);
        return set;
    }

private:
    // Two steps. If this buffer's address was seen before, the earlier result is returned without
    // reading a byte. Otherwise the content is hashed and compared with the pooled pictures of
    // equal hash, and the first equal one is kept; with no match, this buffer becomes the pooled
    // copy. Copies of one data object share an address through implicit sharing and take the first
    // path. Two separate data objects with equal bytes are compared once, and then both map to the
    // first one's buffer.
    QByteArray picture(const QByteArray& bytes)
    {
        if (bytes.isEmpty())
            return bytes;
        if (const auto known = m_pictureByBuffer.constFind(bytes.constData()); known != m_pictureByBuffer.cend())
            return *known;
        // Each distinct buffer is read once here; the archive's size bounds them all.
        const size_t hash = qHash(bytes);
        QByteArray kept = bytes;
        for (auto it = m_pictures.constFind(hash); it != m_pictures.cend() && it.key() == hash; ++it) {
            if (*it == bytes) {
                kept = *it;
                break;
            }
        }
        // An unchanged data pointer means that no equal content was found, so this content is new
        // to the pool.
        if (kept.constData() == bytes.constData())
            m_pictures.insert(hash, kept);
        m_pictureByBuffer.insert(bytes.constData(), kept);
        return kept;
    }

    // Attachments count as equal only if they share an image buffer and have the same pixel and
    // display sizes. Because of pooling, equal picture contents already share a buffer, so no
    // bytes are compared here. Every other field is compared by value.
    static bool samePooled(const TextAttributes& a, const TextAttributes& b)
    {
        const bool samePicture = a.attachment.has_value() == b.attachment.has_value()
            && (!a.attachment
                || (a.attachment->sharesImageWith(*b.attachment) && a.attachment->pixelSize == b.attachment->pixelSize
                    && a.attachment->displaySize == b.attachment->displaySize));
        return samePicture && a.font == b.font && a.foregroundColor == b.foregroundColor
            && a.underlineStyle == b.underlineStyle && a.strikethroughStyle == b.strikethroughStyle
            && a.link == b.link && a.paragraphStyle == b.paragraphStyle && a.linkPreviewData == b.linkPreviewData;
    }

    // Attribute sets by hash; several sets may share one hash.
    QMultiHash<size_t, SharedAttributes> m_sets;
    // One buffer for each distinct picture content, keyed by content hash.
    QMultiHash<size_t, QByteArray> m_pictures;
    // Buffer address to pooled buffer, so a buffer met again is never hashed again.
    QHash<const char*, QByteArray> m_pictureByBuffer;
};

// Reads the object graph of a keyed archive. Any structural fault, or an object of a class that is
// not allowed where it stands, fails the whole archive (`m_ok` false). Values the page model has no
// room for (unknown attribute keys, unknown colour spaces) are left out without failing.
class Unarchiver {
public:
    // Holds a reference only: the document must outlive the Unarchiver and every pointer it hands
    // out.
    explicit Unarchiver(const Document& document)
        : m_doc(document)
    {
    }

    // The top object must be a dictionary. "$archiver" may be missing, but if present it must be a
    // string equal to kArchiver. "$objects" must be an array and "$top" must exist. m_objects is
    // set before the first deref, which reads it. m_ok is checked again at the end because a
    // nested decoder can fail the archive while its caller still gets a value.
    std::optional<AttributedText> decode()
    {
        const Object& top = m_doc.topObject();
        if (top.type != Object::Type::dict)
            return std::nullopt;
        if (const auto archiver = m_doc.lookup(top, u"$archiver")) {
            const Object& name = m_doc.objects[*archiver];
            if (name.type != Object::Type::string || name.string != kArchiver)
                return std::nullopt;
        }
        const auto objects = m_doc.lookup(top, u"$objects");
        const auto topDict = m_doc.lookup(top, u"$top");
        if (!objects || !topDict || m_doc.objects[*objects].type != Object::Type::array)
            return std::nullopt;
        m_objects = &m_doc.objects[*objects].refs;
        const auto rootRef = m_doc.lookup(m_doc.objects[*topDict], u"root");
        if (!rootRef)
            return std::nullopt;
        const Object* root = deref(*rootRef);
        if (!m_ok || !root || !isA(*root, Allowed::attributedString))
            return std::nullopt;
        auto result = decodeAttributedString(*root);
        if (!m_ok)
            return std::nullopt;
        return result;
    }

private:
    // The object a value stands for: UIDs are followed into "$objects"; UID 0 ("$null") is nil and
    // gives nullptr. Inline values stand for themselves.
    const Object* deref(quint32 plistIndex)
    {
        const Object& value = m_doc.objects[plistIndex];
        if (value.type != Object::Type::uid)
            return &value;
        // UID 0 is nil and does not fail. A negative UID, or one at or past the end, fails the
        // archive: with five entries in "$objects", UID 4 resolves and UID 5 fails.
        if (value.integer <= 0 || value.integer >= m_objects->size()) {
            if (value.integer != 0)
                m_ok = false;
            return nullptr;
        }
        // The entries of "$objects" are plist indices. A target that is itself a UID is rejected,
        // so deref never follows a chain.
        const Object& target = m_doc.objects[(*m_objects)[qsizetype(value.integer)]];
        if (target.type == Object::Type::uid) {
            m_ok = false; // a UID that points at a UID is no object
            return nullptr;
        }
        return &target;
    }

    // A missing key and a nil value both give nullptr without failing, while a bad UID also clears
    // m_ok. A caller that must tell absent from broken checks m_ok.
    const Object* field(const Object& object, QStringView key)
    {
        const auto value = m_doc.lookup(object, key);
        return value ? deref(*value) : nullptr;
    }

    // The allowed role of an archived object, judged by its class name and, for classes this
    // program does not know, the class hints a writer left ("UIColor" hints "NSColor").
    std::optional<Allowed> roleOf(const Object& object)
    {
        // Gives nullopt for inline values such as plain strings and data, for dictionaries without
        // a proper "$class", and for unknown classes without a known hint. An exact class name
        // wins over hints, and hints are tried in order. Nothing here fails the archive except the
        // bad UIDs met while reading.
        if (object.type != Object::Type::dict)
            return std::nullopt;
        const Object* cls = field(object, u"$class");
        if (!cls || cls->type != Object::Type::dict)
            return std::nullopt;
        const Object* name = field(*cls, u"$classname");
        if (!name || name->type != Object::Type::string)
            return std::nullopt;
        const auto& table = classTable();
        if (const auto found = table.constFind(name->string); found != table.cend())
            return *found;
        if (const Object* hints = field(*cls, u"$classhints"); hints && hints->type == Object::Type::array) {
            for (quint32 hint : hints->refs) {
                const Object* h = deref(hint);
                if (h && h->type == Object::Type::string) {
                    if (const auto found = table.constFind(h->string); found != table.cend())
                        return *found;
                }
            }
        }
        return std::nullopt;
    }

    // True when the object is of the wanted role; an object of any other class fails the archive.
    bool isA(const Object& object, Allowed wanted)
    {
        if (roleOf(object) == wanted)
            return true;
        m_ok = false;
        return false;
    }

    // Takes an inline string or an NSString object holding "NS.string". A null object gives
    // nullopt without failing, so the caller decides whether absence matters. An object of another
    // class, or an NSString without a string inside, fails the archive.
    std::optional<QString> decodeString(const Object* object)
    {
        if (!object)
            return std::nullopt;
        if (object->type == Object::Type::string)
            return object->string;
        if (!isA(*object, Allowed::string))
            return std::nullopt;
        const Object* inner = field(*object, u"NS.string");
        if (inner && inner->type == Object::Type::string)
            return inner->string;
        m_ok = false;
        return std::nullopt;
    }

    // Works like decodeString, for inline data or an NSData object holding "NS.data".
    std::optional<QByteArray> decodeData(const Object* object)
    {
        if (!object)
            return std::nullopt;
        if (object->type == Object::Type::data)
            return object->data;
        if (!isA(*object, Allowed::data))
            return std::nullopt;
        const Object* inner = field(*object, u"NS.data");
        if (inner && inner->type == Object::Type::data)
            return inner->data;
        m_ok = false;
        return std::nullopt;
    }

    // Integers, finite reals and booleans (1 or 0) count as numbers. NaN, infinities and every
    // other type give nullopt and never fail the archive.
    static std::optional<double> number(const Object* object)
    {
        if (!object)
            return std::nullopt;
        switch (object->type) {
        case Object::Type::integer:
            return double(object->integer);
        case Object::Type::real:
            return std::isfinite(object->real) ? std::optional<double>(object->real) : std::nullopt;
        case Object::Type::boolean:
            return object->boolean ? 1.0 : 0.0;
        default:
            return std::nullopt;
        }
    }

    // The elements of an archived NSArray, as plist indices (not followed).
    const QList<quint32>* arrayElements(const Object* object)
    {
        if (!object || !isA(*object, Allowed::array))
            return nullptr;
        const Object* list = field(*object, u"NS.objects");
        if (!list || list->type != Object::Type::array) {
            m_ok = false;
            return nullptr;
        }
        return &list->refs;
    }

    // Reads two forms. In one, "NSAttributes" is a single dictionary covering the whole text. In
    // the other, it is an array of dictionaries (the palette) and "NSAttributeInfo" holds the
    // runs. A missing "NSString" fails the archive.
    std::optional<AttributedText> decodeAttributedString(const Object& root)
    {
        const auto text = decodeString(field(root, u"NSString"));
        if (!text) {
            m_ok = false;
            return std::nullopt;
        }
        const Object* attributes = field(root, u"NSAttributes");
        // A bad UID under "NSAttributes" also gives nullptr; this check keeps that case from
        // reading as text without attributes.
        if (!m_ok)
            return std::nullopt;
        if (!attributes)
            return AttributedText(*text);
        const auto role = roleOf(*attributes);
        if (role == Allowed::dictionary) {
            const auto one = decodeAttributes(*attributes);
            if (!one)
                return std::nullopt;
            return AttributedText(*text, *one);
        }
        // Anything that is neither a dictionary nor an array fails here, because arrayElements
        // checks the class.
        const QList<quint32>* palette = arrayElements(attributes);
        if (!palette)
            return std::nullopt;
        const auto info = decodeData(field(root, u"NSAttributeInfo"));
        if (!info) {
            m_ok = false;
            return std::nullopt;
        }
        QList<SharedAttributes> decoded;
        decoded.reserve(palette->size());
        // Every palette entry is decoded even if no run uses it, and a single bad entry fails the
        // whole text.
        for (quint32 entry : *palette) {
            const Object* dict = deref(entry);
            if (!dict || !isA(*dict, Allowed::dictionary)) {
                m_ok = false;
                return std::nullopt;
            }
            auto attributesOfEntry = decodeAttributes(*dict);
            if (!attributesOfEntry)
                return std::nullopt;
            decoded.append(std::move(*attributesOfEntry));
        }
        // Every run takes two bytes at least: the data bounds their number.
        QList<AttributeRun> runs;
        // For example, 10 bytes of run data and a 1000-character text reserve 5 runs.
        runs.reserve(std::min(info->size() / 2, text->size()));
        const auto* p = reinterpret_cast<const uchar*>(info->constData());
        const auto* end = p + info->size();
        qsizetype covered = 0;
        // Each pair is a length followed by a palette index. A length longer than the text not yet
        // covered fails: with 10 characters, runs of 6 and then 5 fail at the second, because only
        // 4 remain. Zero-length runs are dropped, and a run whose set matches the previous run's
        // is merged into it, so (3, 0), (2, 0) become one run of 5.
        while (p < end) {
            const auto length = readVarint(p, end);
            const auto index = readVarint(p, end);
            if (!length || !index || *index >= quint64(decoded.size())
                || *length > quint64(text->size() - covered)) {
                m_ok = false;
                return std::nullopt;
            }
            if (*length == 0)
                continue;
            const SharedAttributes& set = decoded[qsizetype(*index)];
            if (!runs.isEmpty() && runs.last().attributes.isSameSet(set))
                runs.last().length += qsizetype(*length);
            else
                runs.append({qsizetype(*length), set});
            covered += qsizetype(*length);
        }
        auto result = AttributedText::fromPooledRuns(*text, std::move(runs));
        // A text that AttributedText will not accept from these runs fails the archive.
        if (!result)
            m_ok = false;
        return result;
    }

    // Base-128 with the low seven bits first; a set high bit means more bytes follow. Bytes 0x96
    // 0x01 give 0x16 + (1 << 7) = 150. p moves past the bytes read, so two calls read a length and
    // an index. At most ten bytes are read, and data that ends, or a tenth byte with its high bit
    // set, gives nullopt.
    static std::optional<quint64> readVarint(const uchar*& p, const uchar* end)
    {
        quint64 value = 0;
        for (int shift = 0; shift < 64 && p < end; shift += 7) {
            const uchar byte = *p++;
            value |= quint64(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return value;
        }
        return std::nullopt;
    }

    // An attribute dictionary as one set shared by every dictionary equal to it.
    std::optional<SharedAttributes> decodeAttributes(const Object& dict)
    {
        if (const auto cached = m_attributesCache.constFind(&dict); cached != m_attributesCache.cend())
            return *cached;
        if (!isA(dict, Allowed::dictionary))
            return std::nullopt;
        const Object* keys = field(dict, u"NS.keys");
        const Object* values = field(dict, u"NS.objects");
        if (!keys || !values || keys->type != Object::Type::array || values->type != Object::Type::array
            || keys->refs.size() != values->refs.size()) {
            m_ok = false;
            return std::nullopt;
        }
        TextAttributes attributes;
        for (qsizetype i = 0; i < keys->refs.size() && m_ok; ++i) {
            const auto key = decodeString(deref(keys->refs[i]));
            if (!key) {
                m_ok = false;
                break;
            }
            const Object* value = deref(values->refs[i]);
            // Values under keys this program does not use are never decoded, so their classes are
            // never needed (text copied from other programs carries private attributes). Values are
            // shared between dictionaries: each is decoded once.
            if (*key == u"NSFont")
                attributes.font = once(m_fonts, value, [&] { return decodeFont(value); });
            else if (*key == u"NSColor")
                attributes.foregroundColor = once(m_colors, value, [&] { return decodeColor(value, 0); });
            else if (*key == u"NSUnderline")
                attributes.underlineStyle = styleNumber(value);
            else if (*key == u"NSStrikethrough")
                attributes.strikethroughStyle = styleNumber(value);
            else if (*key == u"NSLink")
                attributes.link = once(m_links, value, [&] { return decodeLink(value); });
            else if (*key == u"NSParagraphStyle")
                attributes.paragraphStyle = once(m_paragraphStyles, value, [&] { return decodeParagraphStyle(value); });
            else if (*key == u"NSAttachment")
                attributes.attachment = once(m_attachments, value, [&] { return decodeAttachment(value); });
            else if (*key == u"linkPreviewData")
                attributes.linkPreviewData = decodeString(value);
        }
        if (!m_ok)
            return std::nullopt;
        // Pooled before caching, so every palette entry and every equal dictionary ends up with
        // the same shared set.
        const SharedAttributes set = m_pool.add(std::move(attributes));
        m_attributesCache.insert(&dict, set);
        return set;
    }

    // Decodes each value object once per archive, keyed by its address. A nil object gives nullopt
    // and is not cached. Results, empty ones included, are cached only while m_ok holds, so a
    // decode that failed the archive is never reused.
    template <typename T, typename Decode>
    std::optional<T> once(QHash<const Object*, std::optional<T>>& cache, const Object* object, Decode decode)
    {
        if (!object)
            return std::nullopt;
        if (const auto found = cache.constFind(object); found != cache.cend())
            return *found;
        std::optional<T> value = decode();
        if (m_ok)
            cache.insert(object, value);
        return value;
    }

    // Clamps before converting, because converting an out-of-range double to int is undefined:
    // 1e12 gives 2147483647. number() has already excluded non-finite values.
    static int clampedInt(double value) { return int(std::clamp(value, -2147483648.0, 2147483647.0)); }

    std::optional<int> styleNumber(const Object* object)
    {
        const auto value = number(object);
        if (!value)
            return std::nullopt;
        return clampedInt(*value);
    }

    // A missing name becomes an empty string and a missing size becomes 12. "UIFontTraits" can add
    // italic (value 1) and bold (value 2) to what the name gives, but never removes them: traits 3
    // set both.
    std::optional<TextFont> decodeFont(const Object* object)
    {
        if (!object || !isA(*object, Allowed::font))
            return std::nullopt;
        const auto name = decodeString(field(*object, u"NSName"));
        const auto size = number(field(*object, u"NSSize"));
        TextFont font = TextFont::fromPostScriptName(name.value_or(QString()), size.value_or(12));
        if (const auto traits = number(field(*object, u"UIFontTraits"))) {
            font.italic = font.italic || (clampedInt(*traits) & 1);
            font.bold = font.bold || (clampedInt(*traits) & 2);
        }
        return font;
    }

    // Reads space-separated decimals up to the first NUL and clamps each to 0..1: "0.2 0.4 1.5\0"
    // gives {0.2, 0.4, 1.0}. Any part that does not parse, or is not finite, empties the list. An
    // empty input also gives an empty list, because splitting it yields one empty part that fails
    // to parse.
    static QList<double> components(const QByteArray& text)
    {
        QList<double> values;
        const qsizetype nul = text.indexOf('\0');
        for (const QByteArray& part : text.left(nul < 0 ? text.size() : nul).simplified().split(' ')) {
            bool ok = false;
            const double v = part.toDouble(&ok);
            if (!ok || !std::isfinite(v))
                return {};
            values.append(std::clamp(v, 0.0, 1.0));
        }
        return values;
    }

    // Needs at least three entries; a fourth is alpha, and without one the colour is opaque.
    static QColor rgb(const QList<double>& c)
    {
        return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), c.size() > 3 ? float(c[3]) : 1.0f);
    }

    // The object must be an NSColor, and a custom colour space, when present, must be an
    // NSColorSpace, or the archive fails. The kind comes from "NSColorSpace" and is 0 when
    // missing. Kinds the switch does not handle give no colour without failing.
    std::optional<QColor> decodeColor(const Object* object, int depth)
    {
        if (!object || depth > kMaxNesting || !isA(*object, Allowed::color))
            return std::nullopt;
        if (const Object* space = field(*object, u"NSCustomColorSpace"); space && !isA(*space, Allowed::colorSpace))
            return std::nullopt;
        const auto spaceNumber = number(field(*object, u"NSColorSpace"));
        const int kind = spaceNumber ? clampedInt(*spaceNumber) : 0;
        const auto dataOf = [this, object](QStringView key) {
            const Object* value = field(*object, key);
            return value && value->type == Object::Type::data ? value->data : QByteArray();
        };
        switch (kind) {
        // Three or four components: "NSComponents" is tried first and "NSRGB" is used when that is
        // missing or has the wrong count.
        case 1:
        case 2: {
            // With a custom space the exact values are in "NSComponents"; "NSRGB" is a converted copy.
            QList<double> c = components(dataOf(u"NSComponents"));
            if (c.size() < 3 || c.size() > 4)
                c = components(dataOf(u"NSRGB"));
            if (c.size() < 3 || c.size() > 4)
                return std::nullopt;
            return rgb(c);
        }
        // A grey level with optional alpha: "0.5 0.8" gives red, green and blue 0.5 with alpha
        // 0.8.
        case 3:
        case 4: {
            const QList<double> c = components(dataOf(u"NSWhite"));
            if (c.isEmpty() || c.size() > 2)
                return std::nullopt;
            return rgb({c[0], c[0], c[0], c.size() > 1 ? c[1] : 1.0});
        }
        // Four CMYK components with an optional fifth for alpha, converted to RGB so that every
        // decoded colour is in one spec.
        case 5: {
            const QList<double> c = components(dataOf(u"NSCMYK"));
            if (c.size() < 4 || c.size() > 5)
                return std::nullopt;
            return QColor::fromCmykF(float(c[0]), float(c[1]), float(c[2]), float(c[3]),
                                     c.size() > 4 ? float(c[4]) : 1.0f)
                .toRgb();
        }
        // Recurses one level deeper, so a chain of fallbacks ends at kMaxNesting.
        case 6:
            // A named catalog colour carries a plain colour to use where the catalog is unknown.
            if (const Object* fallback = field(*object, u"NSColor"))
                return decodeColor(fallback, depth + 1);
            return std::nullopt;
        default:
            return std::nullopt;
        }
    }

    // A string, inline or NSString, becomes a link through TextLink::fromText. Anything else must
    // be an NSURL, or the archive fails.
    std::optional<TextLink> decodeLink(const Object* object)
    {
        if (!object)
            return std::nullopt;
        if (object->type == Object::Type::string || roleOf(*object) == Allowed::string) {
            const auto text = decodeString(object);
            return text ? std::optional<TextLink>(TextLink::fromText(*text)) : std::nullopt;
        }
        const auto url = decodeUrl(object, 0);
        if (!url)
            return std::nullopt;
        return TextLink{TextLink::Kind::url, *url};
    }

    // "NS.relative" is required, and its absence fails the archive. A base, when present, is
    // decoded recursively and the relative part is resolved against it with QUrl. A base that
    // cannot be decoded drops the link.
    std::optional<QString> decodeUrl(const Object* object, int depth)
    {
        if (!object || depth > kMaxNesting || !isA(*object, Allowed::url))
            return std::nullopt;
        const auto relative = decodeString(field(*object, u"NS.relative"));
        if (!relative) {
            m_ok = false;
            return std::nullopt;
        }
        const Object* base = field(*object, u"NS.base");
        if (!base)
            return relative;
        const auto baseAddress = decodeUrl(base, depth + 1);
        if (!baseAddress)
            return std::nullopt;
        return QUrl(*baseAddress).resolved(QUrl(*relative)).toString(QUrl::FullyEncoded);
    }

    // Each numeric field is optional on its own. Every tab stop must be an NSTextTab, with a
    // missing location or alignment read as 0. When "NSTabStops" is present, tabStops is set even
    // if the list is empty. Text lists are class-checked but not kept.
    std::optional<ParagraphStyle> decodeParagraphStyle(const Object* object)
    {
        if (!object || !isA(*object, Allowed::paragraphStyle))
            return std::nullopt;
        ParagraphStyle style;
        style.lineSpacing = number(field(*object, u"NSLineSpacing"));
        style.minimumLineHeight = number(field(*object, u"NSMinLineHeight"));
        style.maximumLineHeight = number(field(*object, u"NSMaxLineHeight"));
        style.headIndent = number(field(*object, u"NSHeadIndent"));
        style.firstLineHeadIndent = number(field(*object, u"NSFirstLineHeadIndent"));
        style.defaultTabInterval = number(field(*object, u"NSDefaultTabInterval"));
        if (const Object* tabs = field(*object, u"NSTabStops")) {
            const QList<quint32>* elements = arrayElements(tabs);
            if (!elements)
                return std::nullopt;
            QList<TextTab> stops;
            for (quint32 element : *elements) {
                const Object* tab = deref(element);
                if (!tab || !isA(*tab, Allowed::textTab)) {
                    m_ok = false;
                    return std::nullopt;
                }
                TextTab stop;
                stop.location = number(field(*tab, u"NSLocation")).value_or(0);
                stop.alignment = clampedInt(number(field(*tab, u"NSAlignment")).value_or(0));
                stops.append(stop);
            }
            style.tabStops = stops;
        }
        if (const Object* lists = field(*object, u"NSTextLists")) {
            const QList<quint32>* elements = arrayElements(lists);
            if (!elements)
                return std::nullopt;
            for (quint32 element : *elements) {
                const Object* list = deref(element);
                if (!list || !isA(*list, Allowed::textList)) {
                    m_ok = false;
                    return std::nullopt;
                }
            }
        }
        // A bad UID met by field() for a numeric key gives nullptr without returning early; this
        // check turns that into a failure.
        if (!m_ok)
            return std::nullopt;
        return style;
    }

    // The picture comes first from the image's representations. Without one, "NSContents" is used
    // when its bytes have a readable picture header. "NSSize" must be a string of the form "{w,
    // h}", or a string object, or the archive fails. Without picture bytes the display size is
    // cleared; with them the pixel size is read from the header alone.
    std::optional<TextAttachment> decodeAttachment(const Object* object)
    {
        if (!object || !isA(*object, Allowed::attachment))
            return std::nullopt;
        TextAttachment attachment;
        if (const Object* image = attachmentImage(*object)) {
            if (!isA(*image, Allowed::image))
                return std::nullopt;
            if (const Object* size = field(*image, u"NSSize"))
                attachment.displaySize = parseSize(decodeString(size).value_or(QString()));
            if (const Object* reps = field(*image, u"NSReps")) {
                attachment.imageData = firstRepresentation(reps, 0);
                if (!m_ok)
                    return std::nullopt;
            }
        }
        if (attachment.imageData.isEmpty()) {
            // Contents given as plain bytes, when they are a picture.
            const Object* contents = field(*object, u"NSContents");
            if (contents && (contents->type == Object::Type::data || roleOf(*contents) == Allowed::data)) {
                const QByteArray bytes = decodeData(contents).value_or(QByteArray());
                if (ImageProbe::pixelSize(bytes).isValid())
                    attachment.imageData = bytes;
            }
        }
        if (attachment.imageData.isEmpty())
            attachment.displaySize = QSizeF();
        else
            attachment.pixelSize = ImageProbe::pixelSize(attachment.imageData);
        if (!m_ok)
            return std::nullopt;
        return attachment;
    }

    // The attachment's picture: under "NSImage", or else the first value of any key that is an
    // image (the key has differed between system versions).
    const Object* attachmentImage(const Object& attachment)
    {
        if (const auto image = m_doc.lookup(attachment, u"NSImage"))
            return deref(*image);
        for (qsizetype i = 0; i < attachment.dictSize(); ++i) {
            const Object& value = m_doc.objects[attachment.dictValue(i)];
            if (value.type != Object::Type::uid)
                continue;
            const Object* target = deref(attachment.dictValue(i));
            if (target && target != &attachment && roleOf(*target) == Allowed::image)
                return target;
        }
        return nullptr;
    }

    // "NSReps" holds entries of a kind number and a representation; a representation is a bitmap
    // representation with its encoded bytes, or the bytes themselves.
    QByteArray firstRepresentation(const Object* object, int depth)
    {
        if (!object || depth > 2)
            return {};
        if (object->type == Object::Type::data)
            return object->data;
        if (object->type != Object::Type::dict)
            return {};
        const auto role = roleOf(*object);
        if (!role && isImageRepresentation(*object))
            return {}; // another kind of representation (PDF, icon ...): no bytes to keep
        if (role == Allowed::bitmapRep) {
            const auto bytes = decodeData(field(*object, u"NSTIFFRepresentation"));
            return bytes.value_or(QByteArray());
        }
        if (role == Allowed::data)
            return decodeData(object).value_or(QByteArray());
        const QList<quint32>* elements = arrayElements(object);
        if (!elements)
            return {};
        for (quint32 element : *elements) {
            const Object* entry = deref(element);
            // Nil entries and the kind number in each entry are skipped.
            if (!entry || number(entry))
                continue;
            const QByteArray bytes = firstRepresentation(entry, depth + 1);
            // Also returns on failure, so the loop does not go on after the archive has failed.
            if (!m_ok || !bytes.isEmpty())
                return bytes;
        }
        return {};
    }

    // Representation classes the image may hold besides bitmaps; the image admits them, and a
    // page only keeps bitmap bytes.
    bool isImageRepresentation(const Object& object)
    {
        const Object* cls = field(object, u"$class");
        const Object* name = cls && cls->type == Object::Type::dict ? field(*cls, u"$classname") : nullptr;
        return name && name->type == Object::Type::string && name->string.startsWith(u"NS")
            && name->string.endsWith(u"ImageRep");
    }

    // "{12.5, 30}" gives 12.5 by 30. Missing braces, a part count other than two, and negative,
    // non-finite or unparsable numbers give an invalid QSizeF.
    static QSizeF parseSize(const QString& text)
    {
        // "{width, height}"
        QString inner = text.trimmed();
        if (!inner.startsWith(u'{') || !inner.endsWith(u'}'))
            return {};
        const QStringList parts = inner.mid(1, inner.size() - 2).split(u',');
        if (parts.size() != 2)
            return {};
        bool okW = false, okH = false;
        const double w = parts[0].trimmed().toDouble(&okW);
        const double h = parts[1].trimmed().toDouble(&okH);
        if (!okW || !okH || !std::isfinite(w) || !std::isfinite(h) || w < 0 || h < 0)
            return {};
        return QSizeF(w, h);
    }

    const Document& m_doc;
    // Points into the document; set by decode() before anything is dereferenced.
    const QList<quint32>* m_objects = nullptr;
    bool m_ok = true;
    AttributePool m_pool;
    // Every cache below is keyed by object address, which stays valid while the document lives.
    QHash<const Object*, SharedAttributes> m_attributesCache;
    QHash<const Object*, std::optional<TextFont>> m_fonts;
    QHash<const Object*, std::optional<QColor>> m_colors;
    QHash<const Object*, std::optional<TextLink>> m_links;
    QHash<const Object*, std::optional<ParagraphStyle>> m_paragraphStyles;
    QHash<const Object*, std::optional<TextAttachment>> m_attachments;
};

// Writes the object graph. Every archived object is unique by content, so equal fonts, colours and
// attribute dictionaries are stored once and the output depends only on the text.
class Archiver {
public:
    // "$null" takes entry 0, so the first real object gets UID 1 and a UID of 0 means nil.
    Archiver()
    {
        m_objects.append(m_writer.addString(QStringLiteral("$null")));
    }

    // With no runs, no attributes are written; with one run, a single dictionary; with more, a
    // palette array plus run data. Palette indices follow first use: runs with sets A, B, A give
    // palette [A, B] and pairs (length, 0), (length, 1), (length, 0). Runs whose sets are equal
    // share one dictionary, and so one palette entry.
    QByteArray encode(const AttributedText& text)
    {
        Fields root;
        root.append({QStringLiteral("NSString"), uidValue(stringObject(text.text()))});
        const QList<AttributeRun>& runs = text.runs();
        if (runs.size() == 1) {
            root.append({QStringLiteral("NSAttributes"), uidValue(attributesObject(runs.first().attributes))});
        } else if (runs.size() > 1) {
            QList<quint32> palette;
            QHash<quint32, quint32> paletteIndex;
            QByteArray info;
            for (const AttributeRun& run : runs) {
                const quint32 dict = attributesObject(run.attributes);
                auto found = paletteIndex.constFind(dict);
                if (found == paletteIndex.cend()) {
                    found = paletteIndex.insert(dict, quint32(palette.size()));
                    palette.append(dict);
                }
                appendVarint(info, quint64(run.length));
                appendVarint(info, *found);
            }
            root.append({QStringLiteral("NSAttributes"),
                         uidValue(arrayObject(palette, {"NSMutableArray", "NSArray", "NSObject"}))});
            root.append({QStringLiteral("NSAttributeInfo"),
                         uidValue(object({"NSMutableData", "NSData", "NSObject"},
                                         {{QStringLiteral("NS.data"), m_writer.addData(info)}}))});
        }
        // The root is written after all its content, and the "$objects" array only after every
        // object has been appended, because addArray takes the list as it stands at that point.
        const quint32 rootUid = object({"NSAttributedString", "NSObject"}, root);

        const quint32 objectsArray = m_writer.addArray(m_objects);
        const quint32 topDict = m_writer.addDict({m_writer.addString(QStringLiteral("root"))},
                                                 {m_writer.addUid(rootUid)});
        const quint32 top = m_writer.addDict(
            {m_writer.addString(QStringLiteral("$version")), m_writer.addString(QStringLiteral("$archiver")),
             m_writer.addString(QStringLiteral("$top")), m_writer.addString(QStringLiteral("$objects"))},
            {m_writer.addInteger(100000), m_writer.addString(kArchiver), topDict, objectsArray});
        return m_writer.finish(top);
    }

private:
    // One dictionary entry of an archived object, kept in the order it will be written.
    struct Field {
        QString key;
        quint32 value; // plist index of the value (inline scalar or UID)
    };
    using Fields = QList<Field>;

    // The inverse of readVarint: 150 gives 0x96 0x01, and 0 still gives a single 0x00 byte.
    static void appendVarint(QByteArray& out, quint64 value)
    {
        do {
            uchar byte = value & 0x7F;
            value >>= 7;
            if (value)
                byte |= 0x80;
            out.append(char(byte));
        } while (value);
    }

    quint32 uidValue(quint32 uid) { return m_writer.addUid(uid); }

    // A plist value stored as its own entry in "$objects" (strings, numbers, data), unique by value.
    quint32 scalarObject(quint32 plistIndex)
    {
        const auto found = m_scalarUids.constFind(plistIndex);
        if (found != m_scalarUids.cend())
            return *found;
        const quint32 uid = quint32(m_objects.size());
        m_objects.append(plistIndex);
        m_scalarUids.insert(plistIndex, uid);
        return uid;
    }

    quint32 stringObject(const QString& text) { return scalarObject(m_writer.addString(text)); }

    // Class dictionaries are reused by their first name only, so the first chain seen for a name
    // is the one written. The dictionary holds "$classname" and "$classes", the whole chain.
    quint32 classObject(const QStringList& chain)
    {
        const auto found = m_classUids.constFind(chain.first());
        if (found != m_classUids.cend())
            return *found;
        QList<quint32> names;
        for (const QString& name : chain)
            names.append(m_writer.addString(name));
        const quint32 dict = m_writer.addDict(
            {m_writer.addString(QStringLiteral("$classname")), m_writer.addString(QStringLiteral("$classes"))},
            {m_writer.addString(chain.first()), m_writer.addArray(names)});
        const quint32 uid = quint32(m_objects.size());
        m_objects.append(dict);
        m_classUids.insert(chain.first(), uid);
        return uid;
    }

    // "$class" is appended last. The identity joins each key and value index with NULs, for
    // example "NS.objects\07\0$class\012\0", so the same fields in another order make another
    // object. An equal identity returns the earlier UID and writes no new dictionary.
    quint32 object(const QStringList& classChain, Fields fields)
    {
        fields.append({QStringLiteral("$class"), m_writer.addUid(classObject(classChain))});
        QByteArray identity;
        for (const Field& f : std::as_const(fields)) {
            identity += f.key.toUtf8();
            identity += '\0';
            identity += QByteArray::number(f.value);
            identity += '\0';
        }
        const auto found = m_objectUids.constFind(identity);
        if (found != m_objectUids.cend())
            return *found;
        QList<quint32> keys;
        QList<quint32> values;
        for (const Field& f : std::as_const(fields)) {
            keys.append(m_writer.addString(f.key));
            values.append(f.value);
        }
        const quint32 uid = quint32(m_objects.size());
        m_objects.append(m_writer.addDict(keys, values));
        m_objectUids.insert(identity, uid);
        return uid;
    }

    // Each element UID is wrapped as a plist UID value under "NS.objects".
    quint32 arrayObject(const QList<quint32>& elementUids, const QStringList& classChain)
    {
        QList<quint32> refs;
        refs.reserve(elementUids.size());
        for (quint32 uid : elementUids)
            refs.append(m_writer.addUid(uid));
        return object(classChain, {{QStringLiteral("NS.objects"), m_writer.addArray(refs)}});
    }

    // Runs that share a set, or hold equal sets, share one archived dictionary.
    quint32 attributesObject(const SharedAttributes& set)
    {
        if (const auto known = m_setUids.constFind(set.identity()); known != m_setUids.cend())
            return *known;
        auto known = m_attributeUids.constFind(*set);
        if (known == m_attributeUids.cend())
            known = m_attributeUids.insert(*set, newAttributesObject(*set));
        m_setUids.insert(set.identity(), *known);
        return *known;
    }

    // The keys are added in ASCII order, uppercase names before "linkPreviewData". Each key and
    // each value is stored as a UID pointing at its own object. A link of kind url becomes an
    // NSURL; any other link becomes a plain string.
    quint32 newAttributesObject(const TextAttributes& attributes)
    {
        // Keys in a fixed order so equal attributes give equal bytes.
        QList<QPair<QString, quint32>> entries;
        if (attributes.attachment)
            entries.append({QStringLiteral("NSAttachment"), attachmentObject(*attributes.attachment)});
        if (attributes.foregroundColor)
            entries.append({QStringLiteral("NSColor"), colorObject(*attributes.foregroundColor)});
        if (attributes.font)
            entries.append({QStringLiteral("NSFont"), fontObject(*attributes.font)});
        if (attributes.link) {
            const quint32 link = attributes.link->kind == TextLink::Kind::url ? urlObject(attributes.link->address)
                                                                              : stringObject(attributes.link->address);
            entries.append({QStringLiteral("NSLink"), link});
        }
        if (attributes.paragraphStyle)
            entries.append({QStringLiteral("NSParagraphStyle"), paragraphStyleObject(*attributes.paragraphStyle)});
        if (attributes.strikethroughStyle)
            entries.append({QStringLiteral("NSStrikethrough"),
                            scalarObject(m_writer.addInteger(*attributes.strikethroughStyle))});
        if (attributes.underlineStyle)
            entries.append({QStringLiteral("NSUnderline"), scalarObject(m_writer.addInteger(*attributes.underlineStyle))});
        if (attributes.linkPreviewData)
            entries.append({QStringLiteral("linkPreviewData"), stringObject(*attributes.linkPreviewData)});
        QList<quint32> keys;
        QList<quint32> values;
        for (const auto& [key, value] : std::as_const(entries)) {
            keys.append(m_writer.addUid(stringObject(key)));
            values.append(m_writer.addUid(value));
        }
        return object({"NSDictionary", "NSObject"},
                      {{QStringLiteral("NS.keys"), m_writer.addArray(keys)},
                       {QStringLiteral("NS.objects"), m_writer.addArray(values)}});
    }

    // Ten significant digits: 0.5 gives "0.5" and 1/3 gives "0.3333333333".
    static QByteArray decimal(double value) { return QByteArray::number(value, 'g', 10); }

    quint32 fontObject(const TextFont& font)
    {
        return object({"NSFont", "NSObject"},
                      {{QStringLiteral("NSName"), uidValue(stringObject(font.postScriptName()))},
                       {QStringLiteral("NSSize"), m_writer.addReal(font.pointSize)},
                       {QStringLiteral("NSfFlags"), m_writer.addInteger(16)}});
    }

    // Written as kind 2 with "NSRGB" only, which decodeColor reads through its "NSRGB" fallback.
    // Alpha is added only when the colour is not opaque, so opaque red is "1 0 0\0". The NUL ends
    // the text where components() stops reading.
    quint32 colorObject(const QColor& color)
    {
        const QColor c = color.toRgb();
        QByteArray rgb = decimal(c.redF()) + ' ' + decimal(c.greenF()) + ' ' + decimal(c.blueF());
        if (c.alpha() != 255)
            rgb += ' ' + decimal(c.alphaF());
        rgb += '\0';
        return object({"NSColor", "NSObject"},
                      {{QStringLiteral("NSColorSpace"), m_writer.addInteger(2)},
                       {QStringLiteral("NSRGB"), m_writer.addData(rgb)}});
    }

    // The base is UID 0, which is nil, so decodeUrl returns the address unchanged.
    quint32 urlObject(const QString& address)
    {
        return object({"NSURL", "NSObject"},
                      {{QStringLiteral("NS.base"), m_writer.addUid(0)},
                       {QStringLiteral("NS.relative"), uidValue(stringObject(address))}});
    }

    // Only the fields that are set are written. An alignment of 0 or 3 is left out, and the reader
    // then takes it as 0.
    quint32 paragraphStyleObject(const ParagraphStyle& style)
    {
        Fields fields;
        const auto real = [&](const char* key, const std::optional<double>& value) {
            if (value)
                fields.append({QString::fromLatin1(key), m_writer.addReal(*value)});
        };
        real("NSLineSpacing", style.lineSpacing);
        real("NSMinLineHeight", style.minimumLineHeight);
        real("NSMaxLineHeight", style.maximumLineHeight);
        real("NSHeadIndent", style.headIndent);
        real("NSFirstLineHeadIndent", style.firstLineHeadIndent);
        real("NSDefaultTabInterval", style.defaultTabInterval);
        if (style.tabStops) {
            QList<quint32> tabs;
            for (const TextTab& tab : *style.tabStops) {
                Fields tabFields{{QStringLiteral("NSLocation"), m_writer.addReal(tab.location)}};
                // Archives have no decimal stops (RTF has): such a stop is written as left.
                if (tab.alignment != 0 && tab.alignment != 3)
                    tabFields.append({QStringLiteral("NSAlignment"), m_writer.addInteger(tab.alignment)});
                tabs.append(object({"NSTextTab", "NSObject"}, tabFields));
            }
            fields.append({QStringLiteral("NSTabStops"), uidValue(arrayObject(tabs, {"NSArray", "NSObject"}))});
        }
        return object({"NSParagraphStyle", "NSObject"}, fields);
    }

    // Builds the path that firstRepresentation walks: "NSImage" holding "NSReps" = [[0, bitmap
    // representation with the TIFF bytes]]. The display size is written as "{w, h}", which
    // parseSize reads back. An attachment without a picture becomes an NSTextAttachment with no
    // fields.
    quint32 attachmentObject(const TextAttachment& attachment)
    {
        Fields fields;
        if (attachment.hasImage()) {
            const quint32 rep = object({"NSBitmapImageRep", "NSImageRep", "NSObject"},
                                       {{QStringLiteral("NSTIFFRepresentation"),
                                         uidValue(scalarObject(m_writer.addData(attachment.imageData)))}});
            const quint32 entry = arrayObject({scalarObject(m_writer.addInteger(0)), rep}, {"NSArray", "NSObject"});
            Fields image{{QStringLiteral("NSReps"), uidValue(arrayObject({entry}, {"NSArray", "NSObject"}))}};
            if (attachment.displaySize.isValid()) {
                const QString size = QStringLiteral("{%1, %2}")
                                         .arg(QString::fromLatin1(decimal(attachment.displaySize.width())),
                                              QString::fromLatin1(decimal(attachment.displaySize.height())));
                image.append({QStringLiteral("NSSize"), uidValue(stringObject(size))});
            }
            fields.append({QStringLiteral("NSImage"), uidValue(object({"NSImage", "NSObject"}, image))});
        }
        return object({"NSTextAttachment", "NSObject"}, fields);
    }

    BinaryPlist::Writer m_writer;
    QList<quint32> m_objects; // "$objects": plist index of each archived object
    // Plist index to UID, for values listed once in "$objects".
    QHash<quint32, quint32> m_scalarUids;
    QHash<QString, quint32> m_classUids;
    QHash<QByteArray, quint32> m_objectUids;
    QHash<const void*, quint32> m_setUids; // the sets stay alive in the text while it is encoded
    // Attribute content to dictionary UID, for equal sets that are separate objects.
    QHash<TextAttributes, quint32> m_attributeUids;
};

} // namespace

namespace KeyedArchive {

// Gives nullopt when the bytes are no binary property list or when any check in the archive fails.
std::optional<AttributedText> decodeAttributedText(const QByteArray& bytes)
{
    const auto document = BinaryPlist::read(bytes);
    if (!document)
        return std::nullopt;
    return Unarchiver(*document).decode();
}

QByteArray encode(const AttributedText& text)
{
    // Uses a fresh Archiver each time, so no reuse table carries over from one text to the next.
    return Archiver().encode(text);
}

} // namespace KeyedArchive
