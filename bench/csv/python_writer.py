#!/usr/bin/env python3
"""Python's csv module writing the same rows as the run's CSV file: every value quoted, CR LF,
cp932. The rows come as csv_writer's FINAL file (values as the file holds them); only the
writing is timed.

Usage: python_writer.py FINAL_TSV OUT_CSV REPEAT"""
import csv
import os
import statistics
import sys
import time

HEADER = ["店舗ID", "店舗名", "店舗状況", "店舗紹介文", "ジャンル", "受付時間", "定休日",
          "最低注文条件", "郵便番号", "住所", "送料", "ポイント", "Zelvino特典",
          "ご利用できるお支払い方法", "配達員", "店舗からのコメント", "Information", "店舗評価",
          "備考", "詳細ページURL"]


def main():
    rows_file, out, repeat = sys.argv[1], sys.argv[2], int(sys.argv[3])
    with open(rows_file, "rb") as f:
        rows = [line.split("\t") for line in f.read().decode("cp932").split("\n")[:-1]]
    seconds = []
    for _ in range(repeat):
        start = time.perf_counter()
        with open(out, "w", encoding="cp932", newline="") as f:
            writer = csv.writer(f, quoting=csv.QUOTE_ALL, lineterminator="\r\n")
            writer.writerow(HEADER)
            writer.writerows(rows)
        seconds.append(time.perf_counter() - start)
    median = statistics.median(seconds)
    megabytes = os.path.getsize(out) / 1e6
    print(f"{len(rows)} rows, {megabytes:.1f} MB: median {median:.3f} s "
          f"({min(seconds):.3f}-{max(seconds):.3f}), {megabytes / median:.1f} MB/s, "
          f"{len(rows) / median:.0f} rows/s")


if __name__ == "__main__":
    main()
