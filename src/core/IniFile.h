#pragma once
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// A Windows-style initialisation file. Section and key names are compared without regard to
// case. The file is parsed once and kept; it is parsed again only when it changed on disk. Every
// write changes the kept copy and replaces the file at once (atomically, readable by its owner only).
class IniFile
{
public:
    explicit IniFile(QString path) : m_path(std::move(path)) {}

    const QString &path() const { return m_path; }
    bool exists() const;

    bool sectionExists(const QString &section) const;
    bool valueExists(const QString &section, const QString &key) const;
    QString readString(const QString &section, const QString &key, const QString &def) const;
    int readInteger(const QString &section, const QString &key, int def) const;
    bool readBool(const QString &section, const QString &key, bool def) const;
    QStringList readSection(const QString &section) const; // key names in file order

    // Writes raise AppError with a Chinese message when the file cannot be written.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, int value);
    void writeBool(const QString &section, const QString &key, bool value);
    // Sets several keys of a section in one write; the section's other keys stay.
    void writeStrings(const QString &section, const QList<QPair<QString, QString>> &values);
    void eraseSection(const QString &section);
    // Replaces a whole section with the given key/value pairs in one write.
    void writeSection(const QString &section, const QList<QPair<QString, QString>> &values);

private:
    struct Entry { QString key, value; };
    struct Section
    {
        QString name;
        QList<Entry> entries;
        QHash<QString, qsizetype> index; // folded key -> position in entries
        const Entry *find(const QString &key) const;
        void set(const QString &key, const QString &value);
    };
    // What identifies the file's current version on disk; an empty stamp: no file.
    struct Stamp
    {
        qint64 inode = -1, size = -1, mtimeNs = -1;
        bool operator==(const Stamp &) const = default;
    };
    Stamp stamp() const;
    void refresh() const;
    void parse(const QByteArray &data) const;
    void save();
    const Section *section(const QString &name) const;
    Section &sectionForWrite(const QString &name);

    QString m_path;
    mutable bool m_loaded = false;
    mutable Stamp m_stamp;
    mutable QList<Section> m_sections;
    mutable QHash<QString, qsizetype> m_index; // folded section name -> position in m_sections
};
