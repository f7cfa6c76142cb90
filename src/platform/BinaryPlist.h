#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Binary property lists ("bplist00") kept as their flat object table: containers hold indices into
// the table, so an object shared by many containers is read once and a hostile file cannot make the
// reader expand a graph into a tree.
namespace BinaryPlist {

struct Object {
    enum class Type : quint8 { null, boolean, integer, real, date, data, string, uid, array, set, dict };
    Type type = Type::null;
    bool boolean = false;
    qint64 integer = 0; // also the value of a UID
    double real = 0;    // also a date, seconds since 2001-01-01
    QByteArray data;
    QString string;
    // array and set: the elements; dict: the keys followed by the values (size() / 2 entries).
    QList<quint32> refs;

    qsizetype dictSize() const { return refs.size() / 2; }
    quint32 dictKey(qsizetype i) const { return refs[i]; }
    quint32 dictValue(qsizetype i) const { return refs[dictSize() + i]; }
};

struct Document {
    QList<Object> objects;
    quint32 top = 0;

    const Object& topObject() const { return objects[top]; }
    // The value stored under `key` in the dictionary `dict`, or nullopt (also when `dict` is no
    // dictionary or the key is no string).
    std::optional<quint32> lookup(const Object& dict, QStringView key) const;
};

// nullopt when the bytes are not a well-formed binary property list. Every offset, reference, count
// and length is checked against the file; a file cannot make the reader allocate much more than its
// own size.
std::optional<Document> read(const QByteArray& bytes);

// Builds a binary property list. Equal values are stored once, arrays and dictionaries too (a
// container is equal to another when it holds the same objects); the output depends only on the
// calls made, so equal input gives equal bytes. Strings are written as UTF-16 without lone
// surrogates (each becomes U+FFFD), as every reader expects.
class Writer {
public:
    quint32 addString(const QString& value);
    quint32 addInteger(qint64 value);
    quint32 addReal(double value);
    quint32 addBoolean(bool value);
    quint32 addData(const QByteArray& value);
    quint32 addUid(quint32 value);
    quint32 addArray(const QList<quint32>& elements);
    quint32 addDict(const QList<quint32>& keys, const QList<quint32>& values);

    // The file with `top` as its root object.
    QByteArray finish(quint32 top) const;

private:
    quint32 addScalar(QByteArray encoded);
    quint32 addContainer(int type, quint64 count, const QList<quint32>& refs, QHash<QList<quint32>, quint32>& known);

    QList<QByteArray> m_encoded;  // each object's marker and bytes; container refs follow in finish()
    QList<QByteArray> m_payload;  // data objects' bytes, shared with the caller rather than copied
    QList<QList<quint32>> m_refs; // container references, empty for scalars
    QHash<QByteArray, quint32> m_scalars;
    QHash<QByteArray, quint32> m_data;
    QHash<const char*, quint32> m_largeData;
    QHash<QList<quint32>, quint32> m_arrays;
    QHash<QList<quint32>, quint32> m_dicts;
};

} // namespace BinaryPlist
