#!/usr/bin/python3
"""The run's extraction done the way a user would otherwise script it: BeautifulSoup over lxml.

Usage: bs4_extract.py PAGES_DIR RESULTS REPEAT [--against OURS]

For every saved page (listing-*.html, detail-*.html) it takes what the run takes: the listing's
shop count, the IDs of the first count articles and each shop's name, status, minimum order,
rating and remarks; the detail page's name, introduction, genre and item columns. It prints
the throughput per kind (MB of page per second, file read included) and writes the values in
the layout of compare_pages; with --against it reports where the two extractions differ.
"""
import html
import os
import re
import sys
import time

from bs4 import BeautifulSoup

STATUS_WORDS = ("受付中", "開店時間前", "営業時間外", "受付休止中")
ITEM_COLUMNS = {"受付時間": 5, "定休日": 6, "最低注文条件": 7, "住所": 9, "送料": 10, "ポイント": 11,
                "zelvino特典": 12, "ご利用できるお支払い方法": 13, "配達員": 14,
                "店舗からのコメント": 15, "information": 16}
SEPARATORS = {5: "、", 13: " / "}


def shop_id(article):
    for cls in article.get("class", []):
        if cls.startswith("shoplist-") and "-" in cls[9:]:
            return cls[9:].split("-")[0].strip()
    return ""


def read_listing(soup):
    count = 0
    paragraph = soup.find("p", class_="justify-end")
    if paragraph is not None:
        digits = next(paragraph.strings, "").strip().replace(",", "")
        count = int(digits) if re.fullmatch(r"[+-]?\d+", digits) else 0
    shops = []
    if count < 1:
        return count, shops
    for article in soup.find_all("article"):
        if len(shops) >= count:
            break
        sid = shop_id(article)
        if not sid:
            continue
        columns = {1: "", 2: "", 7: "", 17: ""}
        remarks = []
        name = article.find("p", class_=lambda c: c and "_shopname_" in c)
        if name is not None:
            columns[1] = name.get_text().strip()
        for element in article.find_all(["img", "span"]):
            if element.name == "img":
                # The run reads an icon's alt text up to its first space.
                alt = element.get("alt", "").strip().split(" ")[0]
                if "/icon-" in element.get("src", "") and alt:
                    remarks.append(alt)
                continue
            text = element.get_text().strip()
            status = [word for word in STATUS_WORDS if text.endswith(word)]
            if status:
                columns[2] = status[0]
            elif "★" in text:
                columns[17] = text
            elif text:
                if "からお届け" in text:
                    columns[7] = text
                remarks.append(text)
        shops.append((sid, columns, "、".join(remarks)))
    return count, shops


def read_detail(soup):
    columns = {}
    for link in soup.find_all("a", href=re.compile(r"^/shop/menu/")):
        columns[1] = link.get_text().strip()
    for link in soup.find_all("a", attrs={"aria-current": "page"}):
        if "店舗詳細" not in link.get_text():
            columns[4] = link.get_text().strip()
    for intro in soup.find_all("p", class_="text-secondary"):
        text = intro.get_text().replace("\u3000", " ").replace("  ", " ")
        columns[3] = text.replace('"', "").strip()  # the run drops &quot;
    for heading in soup.find_all("h2"):
        column = ITEM_COLUMNS.get(heading.get_text().strip().lower())
        body = heading.find_next_sibling()
        if column is None or body is None:
            continue
        # The run takes the text right before a closing tag: a text that is its element's last.
        texts = [t.strip() for t in body.find_all(string=True)
                 if t.next_sibling is None and t.strip()]
        value = SEPARATORS.get(column, " ").join(texts).strip()
        if value:
            columns[column] = value
    return columns


def rows_of(kind, name, result):
    if kind == "listing":
        count, shops = result
        yield ("listing", name, "count", str(count))
        for sid, columns, remarks in shops:
            yield ("listing", name, "shop", sid, columns[1], columns[2], columns[7], columns[17],
                   remarks)
    else:
        for column in sorted(result):
            yield ("detail", name, str(column), result[column])


def extract(path, kind):
    with open(path, "rb") as page:
        soup = BeautifulSoup(page.read(), "lxml")
    return read_listing(soup) if kind == "listing" else read_detail(soup)


def as_cp932_sees_it(text):
    """Our values are CP932 (entities left for the CSV writer): bring bs4's text to the same."""
    text = text.translate({0x301C: 0xFF5E, 0x2212: 0xFF0D, 0x2016: 0x2225, 0xA0: 0x20})
    return text.encode("cp932", errors="replace").decode("cp932")


def compare(ours_file, theirs):
    with open(ours_file, encoding="utf-8") as f:
        ours = [tuple(line.rstrip("\n").split("\t")) for line in f]
    ours_rows = {tuple(as_cp932_sees_it(html.unescape(v)) for v in r) for r in ours}
    theirs_rows = {tuple(as_cp932_sees_it(v) for v in r) for r in theirs}
    ids = lambda rows: {r[:4] for r in rows if r[2] in ("count", "shop")}
    same_ids = ids(ours_rows) == ids(theirs_rows)
    differ = sorted(ours_rows ^ theirs_rows)
    print(f"agreement\tcounts and shop IDs {'equal' if same_ids else 'DIFFER'}\t"
          f"{len(ours_rows & theirs_rows)} of {len(ours_rows | theirs_rows)} rows equal")
    for row in differ[:int(os.environ.get("ZLV_COMPARE_SHOW", "6"))]:
        side = "ours" if row in ours_rows else "bs4"
        print(f"  only in {side}: {' | '.join(row)[:160]}")
    return same_ids


def main():
    pages, results, repeat = sys.argv[1], sys.argv[2], int(sys.argv[3])
    against = sys.argv[5] if len(sys.argv) > 5 and sys.argv[4] == "--against" else None
    names = sorted(os.listdir(pages))
    rows = []
    for kind in ("detail", "listing"):
        files = [n for n in names if n.startswith(kind + "-")]
        size = sum(os.path.getsize(os.path.join(pages, n)) for n in files)
        for n in files:
            rows.extend(rows_of(kind, n, extract(os.path.join(pages, n), kind)))
        start = time.perf_counter()
        for _ in range(repeat):
            for n in files:
                extract(os.path.join(pages, n), kind)
        seconds = time.perf_counter() - start
        print(f"bs4\t{kind}\t{len(files)} pages\t{size / 1e6:.1f} MB\t"
              f"{size * repeat / 1e6 / seconds:.1f} MB/s")
    with open(results, "w", encoding="utf-8") as out:
        for row in rows:
            out.write("\t".join(row) + "\n")
    if against and not compare(against, rows):
        sys.exit(1)


if __name__ == "__main__":
    main()
