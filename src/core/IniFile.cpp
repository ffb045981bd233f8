/*
 * Keeps a parsed copy of an initialisation file in step with the file on disk. Every read goes
 * through section(), which calls refresh(); refresh() compares stamp() with the stamp taken at the
 * last parse or save, and parses again only when they differ or nothing is loaded yet. Sections
 * and entries sit in lists that keep file order, each paired with a hash from the case-folded name
 * to its list position. Lookups therefore ignore case, while save() writes each name as it was
 * first seen. A write edits the kept lists through sectionForWrite() and then save() rewrites the
 * whole file from them.
 */
#include "IniFile.h"
#include "AppError.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {
// Case folding, not lower-casing, so "Key", "KEY" and "key" all land on one hash key.
QString fold(const QString &name) { return name.toCaseFolded(); }
}

bool IniFile::exists() const
{
    return QFileInfo::exists(m_path);
}

const IniFile::Entry *IniFile::Section::find(const QString &key) const
{
    const auto it = index.constFind(fold(key));
    // The hash holds positions into entries, so the returned pointer stays valid only until
    // entries next grows or is cleared.
    return it == index.cend() ? nullptr : &entries[*it];
}

void IniFile::Section::set(const QString &key, const QString &value)
{
    const QString k = fold(key);
    const auto it = index.constFind(k);
    // An existing key keeps its place and first spelling and only its value changes, so a key
    // written twice in the file keeps the last value at the first key's place.
    if (it != index.cend()) {
        entries[*it].value = value;
        return;
    }
    index.insert(k, entries.size());
    entries.append(Entry{key, value});
}

IniFile::Stamp IniFile::stamp() const
{
    // All fields stay -1 when the file cannot be examined, so a missing file has one stamp that
    // equals no real one.
    Stamp s;
#ifdef Q_OS_UNIX
    // Writers replace the file by renaming, so the inode tells versions apart even within one
    // tick of the file-system clock.
    struct stat st;
    if (::stat(QFile::encodeName(m_path).constData(), &st) != 0)
        return s;
    s.inode = qint64(st.st_ino);
    s.size = qint64(st.st_size);
    // Seconds and nanoseconds folded into one count: 12 s and 5 ns give 12000000005.
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
#else
    const QFileInfo fi(m_path);
    if (!fi.exists())
        return s;
    s.size = fi.size();
    s.mtimeNs = fi.lastModified().toMSecsSinceEpoch() * 1000000;
#endif
    return s;
}

void IniFile::refresh() const
{
    // The stamp is taken before reading, so a write landing between the two leaves an old stamp
    // with new data and causes one more parse later rather than a missed change.
    const Stamp now = stamp();
    if (m_loaded && now == m_stamp)
        return;
    QByteArray data;
    QFile f(m_path);
    // A file that cannot be opened parses as empty and leaves no sections.
    if (f.open(QIODevice::ReadOnly))
        data = f.readAll();
    parse(data);
    m_stamp = now;
    m_loaded = true;
}

void IniFile::parse(const QByteArray &bytes) const
{
    m_sections.clear();
    m_index.clear();
    QByteArray data = bytes;
    // A UTF-8 byte-order mark is dropped so that a first-line header still starts with '['.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    Section *current = nullptr;
    for (QString line : lines) {
        // Trimming also removes the '\r' left by CRLF line ends.
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        // A header that appears again later adds its keys to the section first met instead of
        // making a second one.
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            const QString k = fold(name);
            auto it = m_index.constFind(k);
            if (it == m_index.cend()) {
                it = m_index.insert(k, m_sections.size());
                m_sections.append(Section{name, {}, {}});
            }
            current = &m_sections[*it];
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // indexOf gives -1 for a line with no '=' and 0 for one that starts with '='; both are
        // skipped.
        if (!current || eq <= 0)
            continue; // lines outside a section and lines without a key are ignored
        // The key is trimmed but the value keeps spaces after '=': "a = b" stores the value " b".
        current->set(line.left(eq).trimmed(), line.mid(eq + 1));
    }
}

void IniFile::save()
{
    QByteArray out;
    for (const Section &s : std::as_const(m_sections)) {
        // Comments and lines outside sections are not written back.
        out += '[' + s.name.toUtf8() + "]\n";
        for (const Entry &e : s.entries)
            out += e.key.toUtf8() + '=' + e.value.toUtf8() + '\n';
        out += '\n';
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    // QSaveFile writes a temporary file and renames it over m_path on commit, so a reader sees
    // either the old file or the new one.
    QSaveFile f(m_path);
    // Owner-only before the first byte is written, not afterwards.
    const bool ok = f.open(QIODevice::WriteOnly) && f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
                    && f.write(out) == out.size() && f.commit();
    if (!ok) {
        m_loaded = false; // the kept copy no longer matches the file
        throw AppError(QStringLiteral("无法写入配置文件 %1：%2").arg(m_path, f.errorString()));
    }
    // The new stamp marks the kept copy as current, so the next refresh does not parse the file
    // just written.
    m_stamp = stamp();
}

const IniFile::Section *IniFile::section(const QString &name) const
{
    refresh();
    const auto it = m_index.constFind(fold(name));
    return it == m_index.cend() ? nullptr : &m_sections[*it];
}

IniFile::Section &IniFile::sectionForWrite(const QString &name)
{
    refresh();
    const QString k = fold(name);
    auto it = m_index.constFind(k);
    if (it == m_index.cend()) {
        it = m_index.insert(k, m_sections.size());
        m_sections.append(Section{name, {}, {}});
    }
    return m_sections[*it];
}

bool IniFile::sectionExists(const QString &section) const
{
    return this->section(section) != nullptr;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    const Section *s = this->section(section);
    return s && s->find(key);
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const Section *s = this->section(section);
    const Entry *e = s ? s->find(key) : nullptr;
    return e ? e->value : def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    bool ok = false;
    const QString text = readString(section, key, QString()).trimmed();
    int v = text.toInt(&ok);
    // Hex is tried only when decimal fails: "0x1F" gives 31, "12" stays 12, and "abc" gives def.
    if (!ok && text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = text.mid(2).toInt(&ok, 16);
    return ok ? v : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    // Any integer other than 0 reads as true; text that is not an integer gives def.
    return readInteger(section, key, def ? 1 : 0) != 0;
}

QStringList IniFile::readSection(const QString &section) const
{
    QStringList keys;
    if (const Section *s = this->section(section))
        for (const Entry &e : s->entries)
            keys << e.key;
    return keys;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    writeStrings(section, {{key, value}});
}

void IniFile::writeStrings(const QString &section, const QList<QPair<QString, QString>> &values)
{
    Section &s = sectionForWrite(section);
    for (const auto &[key, value] : values) {
        QString clean = value;
        // A line break would end the value at the next parse, so "a\r\nb" is stored as "a b".
        clean.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
        s.set(key, clean);
    }
    save();
}

void IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::eraseSection(const QString &section)
{
    refresh();
    const auto it = m_index.constFind(fold(section));
    if (it != m_index.cend()) {
        // Removing a section shifts the positions of the ones after it, so the index is rebuilt
        // from the list.
        m_sections.removeAt(*it);
        m_index.clear();
        for (qsizetype i = 0; i < m_sections.size(); ++i)
            m_index.insert(fold(m_sections[i].name), i);
    }
    save();
}

void IniFile::writeSection(const QString &section, const QList<QPair<QString, QString>> &values)
{
    Section &s = sectionForWrite(section);
    // Clearing both the list and its index lets set() append every pair afresh, in the given
    // order.
    s.entries.clear();
    s.index.clear();
    for (const auto &kv : values)
        s.set(kv.first, kv.second);
    save();
}
