/*
 * Builds in-memory catalogs of operating-system categories and images for list-box tests, then
 * fills the category and USB list boxes from them and reads back the ids they show. The Add
 * methods append an entry and return a reference to it so a test can change it further. Each list
 * item gets a pointer into the catalog, so the catalog must outlive the filled list and stay
 * unchanged while the list uses those items. VisibleIds then lists the ids of the rows the list
 * currently shows, in its own order.
 */
#include "tests/controls/OsListCatalog.h"
#include <cwchar>

// The new category is the container's last element, which is why back() refers to it.
COsCatInfo& OsListCatalog::AddCategory(LPCWSTR id, int state, LPCWSTR title, LPCWSTR reference)
{
    categories.emplace_back(id, state);
    COsCatInfo& category = categories.back();
    category.title = title;
    category.reference = reference;
    return category;
}

// The image's type is fixed; the category ids may name more than one category, joined with '-', as
// "mwin764-mwin1064" does.
COnlinefileinfo& OsListCatalog::AddImage(LPCWSTR categoryIds, LPCWSTR title, LPCWSTR sizeText, LPCWSTR date,
                                         LPCWSTR reference, int usbCatFlag)
{
    images.emplace_back();
    COnlinefileinfo& image = images.back();
    image.type = L"MSDNOS";
    image.categoryId = categoryIds;
    image.ComputeOsKindMask();
    image.title = title;
    image.sizeText = sizeText;
    image.date = date;
    image.reference = reference;
    image.usbCatFlag = usbCatFlag;
    return image;
}

// Five categories with states 1, 0, 0, 0 and 2, and seven images at indexes 0 to 6. The 8.1 image
// at index 4 is the only one given usbCatFlag 0 explicitly.
OsListCatalog SampleOsCatalog()
{
    OsListCatalog catalog;
    catalog.AddCategory(L"mwin1064", 1, L"Windows 10 64位",
                        L"适合4G以上内存、近五年内购买的电脑,性能最好,推荐安装。");
    catalog.AddCategory(L"mwin764", 0, L"Windows 7 64位",
                        L"经典稳定,兼容绝大多数软件和游戏。适合2012年至2016年间购买的电脑,内存4G以上的机器"
                        L"安装64位版本可以用满全部内存,老游戏和行业软件的兼容性最好。");
    catalog.AddCategory(L"mwin864", 0, L"Windows 8.1 64位", L"开机速度快,适合触屏设备。");
    catalog.AddCategory(L"mwin732", 0, L"Windows 7 32位", L"适合2G内存以下的老电脑。");
    catalog.AddCategory(L"mxp", 2, L"Windows XP", L"您的电脑不支持安装此系统。");
    catalog.AddImage(L"mwin1064", L"Windows 10 专业版 64位 21H2", L"4.52GB", L"2021-10-08",
                     L"微软原版镜像,集成最新补丁,自动激活,适合大多数新电脑安装使用。");
    catalog.AddImage(L"mwin1064", L"Windows 10 企业版 LTSC 64位", L"4.07GB", L"2021-11-16",
                     L"长期服务版,没有应用商店和多余组件,系统更新少,运行稳定。适合办公室和工控机使用,十年内"
                     L"只有安全更新,不会强制升级大版本。集成常用运行库和最新的安全补丁,安装完成后无需再打补丁,"
                     L"开机即可使用全部功能。");
    catalog.AddImage(L"mwin764-mwin1064", L"Windows 7/10 双系统合集 64位", L"8.10GB", L"2021-09-01",
                     L"一个镜像包含两个系统,安装时选择其中一个。");
    catalog.AddImage(L"mwin764", L"Windows 7 旗舰版 SP1 64位 (集成USB3.0/NVMe驱动 2021年8月更新 适合新主板)",
                     L"3.18GB", L"2021-08-20",
                     L"集成USB3.0和NVMe驱动,支持新主板安装。");
    catalog.AddImage(L"mwin864", L"Windows 8.1 专业版 64位", L"3.87GB", L"2021-07-12",
                     L"微软原版镜像。", 0);
    catalog.AddImage(L"mwin732", L"Windows 7 旗舰版 SP1 32位", L"2.41GB", L"2021-08-20",
                     L"适合老电脑,占用内存少。");
    catalog.AddImage(L"mxp", L"Windows XP 专业版 SP3", L"601MB", L"2014-04-08", L"经典系统,已停止支持。");
    return catalog;
}

// Keeps the sample categories but replaces every image with imageCount numbered ones that cycle
// through the five category ids; image i = 7 goes to "mwin864" and carries the number 8.
OsListCatalog LargeOsCatalog(int imageCount)
{
    OsListCatalog catalog = SampleOsCatalog();
    catalog.images.clear();
    static const LPCWSTR kIds[] = {L"mwin1064", L"mwin764", L"mwin864", L"mwin732", L"mxp"};
    for (int i = 0; i < imageCount; ++i) {
        wchar_t title[64];
        // Writes at most 64 characters, terminator included, into the title buffer.
        swprintf(title, 64, L"Windows 系统镜像 第%d号", i + 1);
        catalog.AddImage(kIds[i % 5], title, L"4.00GB", L"2021-10-08", L"微软原版镜像,集成最新补丁。");
    }
    return catalog;
}

// Headers go into m_arrAllItems first and are counted in m_nHeaderCount, which HeaderItem relies
// on. A header's id is the category index plus OSCATLIST_HEADER_ID_BASE, and an image row's id is
// its bare index into images.
void FillCategoryList(CMyOsCatListbox& list, OsListCatalog& catalog, int selectedId)
{
    list.RemoveAllItems();
    for (size_t i = 0; i < catalog.categories.size(); ++i) {
        // A disabled category gets no header, but the later headers keep their own indexes, so the
        // header ids then skip a value.
        if (!catalog.categories[i].enabled)
            continue;
        auto* header = new OSCATLIST_ITEM;
        header->nHeight = OSCATLIST_HEADER_HEIGHT;
        header->nSpare2 = 1;
        header->nKind = OSCATLIST_KIND_HEADER;
        header->nId = static_cast<int>(i) + OSCATLIST_HEADER_ID_BASE;
        header->pData = &catalog.categories[i];
        list.m_arrAllItems.Add(header);
        ++list.m_nHeaderCount;
    }
    for (size_t i = 0; i < catalog.images.size(); ++i) {
        auto* row = new OSCATLIST_ITEM;
        row->nHeight = OSCATLIST_IMAGE_HEIGHT;
        row->nSpare2 = 1;
        row->nKind = OSCATLIST_KIND_IMAGE;
        row->nId = static_cast<int>(i);
        row->pData = &catalog.images[i];
        list.m_arrAllItems.Add(row);
    }
    // The selection is set before Rebuild so that the rebuilt list already sees it.
    list.m_nSelectedId = selectedId;
    list.Rebuild();
}

// Only images with usbCatFlag 1 get a row, and a row's id is still its index into images. In the
// sample catalog the 8.1 image at index 4 is left out, so the ids skip 4.
void FillUsbList(CMyUsbOsListbox& list, OsListCatalog& catalog, int selectedId)
{
    list.RemoveAllItems();
    for (size_t i = 0; i < catalog.images.size(); ++i) {
        if (catalog.images[i].usbCatFlag != 1)
            continue;
        auto* row = new USBOSLIST_ITEM;
        row->nHeight = USBOSLIST_ITEM_HEIGHT;
        row->nSpare2 = 1;
        row->nId = static_cast<int>(i);
        row->pData = &catalog.images[i];
        list.m_arrAllItems.Add(row);
    }
    list.m_nSelectedId = selectedId;
    list.Rebuild();
}

// Scans only the first m_nHeaderCount items, where FillCategoryList put the headers. It returns
// null for a disabled or unknown category.
OSCATLIST_ITEM* HeaderItem(CMyOsCatListbox& list, int categoryIndex)
{
    for (INT_PTR i = 0; i < list.m_nHeaderCount; ++i) {
        if (list.m_arrAllItems[i]->nId == categoryIndex + OSCATLIST_HEADER_ID_BASE)
            return list.m_arrAllItems[i];
    }
    return nullptr;
}

// Walks m_listVisible from head to tail, so the ids come out in that list's order.
template <class LIST>
std::deque<int> IdsOf(LIST& list)
{
    std::deque<int> ids;
    for (POSITION pos = list.m_listVisible.GetHeadPosition(); pos;)
        ids.push_back(list.m_listVisible.GetNext(pos)->nId);
    return ids;
}

// The two overloads let tests call VisibleIds on either list type through the one template.
std::deque<int> VisibleIds(CMyOsCatListbox& list)
{
    return IdsOf(list);
}

std::deque<int> VisibleIds(CMyUsbOsListbox& list)
{
    return IdsOf(list);
}
