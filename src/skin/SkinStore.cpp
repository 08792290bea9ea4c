// SPDX-License-Identifier: GPL-3.0-or-later
#include "SkinStore.h"

#include <QDataStream>
#include <QFile>
#include <QIODevice>

namespace vq::skin {

using namespace Qt::StringLiterals;

// Keeps skin containers in memory as named byte arrays, in an owning list that can be copied or
// turned into one byte array and back. Items hold a pointer to their collection, which SetName
// searches to keep names unique. Ids come from a counter that deletion, clearing and loading do
// not set back.
TSkinCollectionItem::TSkinCollectionItem(TSkinCollection *collection, int id)
    : FCollection(collection), FID(id), FName(u"SkinItem"_s + QString::number(id))
{
}

bool TSkinCollectionItem::SetName(const QString &value, QString *error)
{
    if (value == FName)
        return true;
    for (int i = 0; FCollection && i < FCollection->Count(); ++i) {
        const TSkinCollectionItem *other = FCollection->Items(i);
        if (other != this && other->Name() == value) {
            if (error)
                *error = u"The name "_s + value + u" is already used."_s;
            return false;
        }
    }
    FName = value;
    return true;
}

bool TSkinCollectionItem::LoadFromFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    FData = f.readAll();
    return true;
}

// Takes over name and data but keeps its own id and collection. The name goes in unchecked; the
// collection copy starts from an empty list, so the source's names stay as they were.
void TSkinCollectionItem::Assign(const TSkinCollectionItem &source)
{
    FName = source.FName;
    FData = source.FData;
}

TSkinCollectionItem *TSkinCollection::Add()
{
    FItems.push_back(std::make_unique<TSkinCollectionItem>(this, FNextID++));
    return FItems.back().get();
}

void TSkinCollection::Assign(const TSkinCollection &source)
{
    // Clearing first would empty the source too.
    if (&source == this)
        return;
    FItems.clear();
    for (const auto &item : source.FItems)
        Add()->Assign(*item);
}

void TSkinCollection::Delete(int index)
{
    if (index >= 0 && index < Count())
        FItems.erase(FItems.begin() + index);
}

QByteArray TSkinCollection::Save() const
{
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    s << qint32(Count());
    for (const auto &item : FItems)
        s << item->Name() << item->Data();
    return out;
}

bool TSkinCollection::Load(const QByteArray &bytes)
{
    QDataStream s(bytes);
    s.setByteOrder(QDataStream::LittleEndian);
    qint32 count = 0;
    s >> count;
    if (s.status() != QDataStream::Ok || count < 0)
        return false;
    // Everything is read here first, so cut-off input returns false with the old items untouched.
    std::vector<std::pair<QString, QByteArray>> items;
    for (qint32 i = 0; i < count; ++i) {
        QString name;
        QByteArray data;
        s >> name >> data;
        if (s.status() != QDataStream::Ok)
            return false;
        items.emplace_back(name, data);
    }
    FItems.clear();
    for (auto &[name, data] : items) {
        TSkinCollectionItem *item = Add();
        // A name already taken is refused, and the item then keeps its generated SkinItem name.
        item->SetName(name);
        item->SetData(data);
    }
    return true;
}

} // namespace vq::skin
