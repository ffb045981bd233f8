#include "IniFile.h"
#include "AppError.h"
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QDir>

bool IniFile::exists() const
{
    return QFileInfo::exists(m_path);
}

QList<IniFile::Section> IniFile::load() const
{
    QList<Section> sections;
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return sections;
    QByteArray data = f.readAll();
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    const QStringList lines = QString::fromUtf8(data).split(QLatin1Char('\n'));
    Section *current = nullptr;
    for (QString line : lines) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2).trimmed();
            current = find(sections, name);
            if (!current) {
                sections.append(Section{name, {}});
                current = &sections.last();
            }
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (!current || eq <= 0)
            continue; // lines outside a section and lines without a key are ignored
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1);
        bool replaced = false;
        for (Entry &e : current->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
                e.value = value;
                replaced = true;
                break;
            }
        if (!replaced)
            current->entries.append(Entry{key, value});
    }
    return sections;
}

void IniFile::save(const QList<Section> &sections) const
{
    QByteArray out;
    for (const Section &s : sections) {
        out += '[' + s.name.toUtf8() + "]\n";
        for (const Entry &e : s.entries)
            out += e.key.toUtf8() + '=' + e.value.toUtf8() + '\n';
        out += '\n';
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size() || !f.commit())
        throw AppError(QStringLiteral("无法写入配置文件 %1：%2").arg(m_path, f.errorString()));
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

IniFile::Section *IniFile::find(QList<Section> &sections, const QString &name)
{
    for (Section &s : sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

const IniFile::Section *IniFile::find(const QList<Section> &sections, const QString &name)
{
    for (const Section &s : sections)
        if (s.name.compare(name, Qt::CaseInsensitive) == 0)
            return &s;
    return nullptr;
}

bool IniFile::sectionExists(const QString &section) const
{
    return find(load(), section) != nullptr;
}

bool IniFile::valueExists(const QString &section, const QString &key) const
{
    const auto sections = load();
    if (const Section *s = find(sections, section))
        for (const Entry &e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return true;
    return false;
}

QString IniFile::readString(const QString &section, const QString &key, const QString &def) const
{
    const auto sections = load();
    if (const Section *s = find(sections, section))
        for (const Entry &e : s->entries)
            if (e.key.compare(key, Qt::CaseInsensitive) == 0)
                return e.value;
    return def;
}

int IniFile::readInteger(const QString &section, const QString &key, int def) const
{
    bool ok = false;
    const QString text = readString(section, key, QString()).trimmed();
    int v = text.toInt(&ok);
    if (!ok && text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = text.mid(2).toInt(&ok, 16);
    return ok ? v : def;
}

bool IniFile::readBool(const QString &section, const QString &key, bool def) const
{
    return readInteger(section, key, def ? 1 : 0) != 0;
}

QStringList IniFile::readSection(const QString &section) const
{
    QStringList keys;
    const auto sections = load();
    if (const Section *s = find(sections, section))
        for (const Entry &e : s->entries)
            keys << e.key;
    return keys;
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    auto sections = load();
    Section *s = find(sections, section);
    if (!s) {
        sections.append(Section{section, {}});
        s = &sections.last();
    }
    QString clean = value;
    clean.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
    for (Entry &e : s->entries)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0) {
            e.value = clean;
            save(sections);
            return;
        }
    s->entries.append(Entry{key, clean});
    save(sections);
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
    auto sections = load();
    sections.removeIf([&](const Section &s) { return s.name.compare(section, Qt::CaseInsensitive) == 0; });
    save(sections);
}

void IniFile::writeSection(const QString &section, const QList<QPair<QString, QString>> &values)
{
    auto sections = load();
    Section *s = find(sections, section);
    if (!s) {
        sections.append(Section{section, {}});
        s = &sections.last();
    }
    s->entries.clear();
    for (const auto &kv : values)
        s->entries.append(Entry{kv.first, kv.second});
    save(sections);
}
