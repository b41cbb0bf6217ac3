#!/usr/bin/python3
"""What a PDF draws, page by page, as JSON on stdout, for the print tests.

For each page: its size, every text span (box, baseline, type size, text),
every drawn path (box, fill and stroke colour; not cut by clips), the box
around the ink the page shows and every picture (box), in points from the top left.
"""
import json
import sys

import fitz  # PyMuPDF, Debian's python3-fitz


def rounded(box):
    return [round(v, 2) for v in box]


# grey levels below this count as ink: table rules (#c8d0da) do, the light
# backgrounds of code, headings and table heads do not
INK = 235
DARK = bytes(1 if v < INK else 0 for v in range(256))


def ink_box(page):
    """The box around what the page shows (clipped drawings cut), in points."""
    pix = page.get_pixmap(colorspace=fitz.csGRAY, dpi=72, alpha=False)
    samples, stride = pix.samples, pix.stride
    box = None
    for y in range(pix.height):
        row = samples[y * stride:y * stride + pix.width].translate(DARK)
        left = row.find(1)
        if left < 0:
            continue
        right = row.rfind(1) + 1
        if box is None:
            box = [left, y, right, y + 1]
        else:
            box = [min(box[0], left), box[1], max(box[2], right), y + 1]
    if box is None:
        return None
    scale = page.rect.width / pix.width
    return [round(v * scale, 2) for v in box]


def page_layout(page):
    spans = []
    for block in page.get_text("dict")["blocks"]:
        for line in block.get("lines", []):
            for span in line["spans"]:
                if not span["text"].strip():
                    continue
                spans.append({
                    "box": rounded(span["bbox"]),
                    "baseline": round(span["origin"][1], 2),
                    "size": round(span["size"], 2),
                    "text": span["text"],
                })
    drawings = [{"box": rounded(d["rect"]), "fill": d.get("fill"), "color": d.get("color")}
                for d in page.get_drawings()]
    images = [rounded(info["bbox"]) for info in page.get_image_info()]
    return {
        "width": round(page.rect.width, 2),
        "height": round(page.rect.height, 2),
        "spans": spans,
        "drawings": drawings,
        "images": images,
        "ink": ink_box(page),
    }


def main():
    with fitz.open(sys.argv[1]) as doc:
        out = {"title": doc.metadata.get("title", ""), "pages": [page_layout(p) for p in doc]}
    json.dump(out, sys.stdout, ensure_ascii=False)


if __name__ == "__main__":
    main()
