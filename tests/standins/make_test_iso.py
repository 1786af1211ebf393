#!/usr/bin/env python3
"""Writes the small ISO 9660 + Joliet image of the ISO writer's tests: nested folders, a Chinese
folder and file name, an empty file and a file of several megabytes.

usage: make_test_iso.py OUTPUT
"""
import struct
import sys

SECTOR = 2048
VOLUME_ID = "VARNIX"           # ISO 9660 label
JOLIET_VOLUME_ID = "VARNIX启动"  # Joliet label

# (path below the root, content); folders are implied by the paths, plus "empty folder".
FILES = [
    ("bootmgr", b"bootmgr stand-in\n"),
    ("boot/grub/menu.lst", b"title PE\nchainloader /bootmgr\n"),
    ("中文目录/子目录/说明.txt", "U盘启动说明\r\n".encode("utf-8")),
    ("empty.txt", b""),
    ("sources/big.bin", bytes((i * 7 + i // 2048) % 251 for i in range(3 * 1024 * 1024 + 123))),
]
EXTRA_FOLDERS = ["EFI/Boot"]


def both16(value):
    return struct.pack("<H", value) + struct.pack(">H", value)


def both32(value):
    return struct.pack("<I", value) + struct.pack(">I", value)


def date7():
    return bytes([124, 1, 2, 3, 4, 5, 0])


def date17():
    return b"2024010203040500" + b"\x00"


class Node:
    def __init__(self, name, content=None):
        self.name = name
        self.content = content          # None: a folder
        self.children = {}
        self.extent = {}                # per tree ("iso", "joliet") for folders; shared for files
        self.size = {}

    @property
    def is_folder(self):
        return self.content is None


def build_tree():
    root = Node("")
    for folder in EXTRA_FOLDERS:
        node = root
        for part in folder.split("/"):
            node = node.children.setdefault(part, Node(part))
    for path, content in FILES:
        parts = path.split("/")
        node = root
        for part in parts[:-1]:
            node = node.children.setdefault(part, Node(part))
        node.children[parts[-1]] = Node(parts[-1], content)
    return root


def iso_names(folder):
    """8.3-ish d-character names, unique within the folder."""
    names = {}
    for index, child in enumerate(sorted(folder.children.values(), key=lambda n: n.name)):
        base = "".join(c for c in child.name.upper() if c.isascii() and (c.isalnum() or c in "_."))
        stem, _, ext = base.partition(".")
        stem = (stem or "N%d" % index)[:8]
        if child.is_folder:
            names[child] = stem.encode()
        else:
            names[child] = ("%s.%s;1" % (stem, ext[:3])).encode()
    return names


def joliet_names(folder):
    return {child: (child.name + ("" if child.is_folder else ";1")).encode("utf-16-be")
            for child in folder.children.values()}


def record(name, extent, size, is_folder):
    length = 33 + len(name)
    length += length % 2
    body = bytes([length, 0]) + both32(extent) + both32(size) + date7()
    body += bytes([2 if is_folder else 0, 0, 0]) + both16(1) + bytes([len(name)]) + name
    return body + b"\x00" * (length - len(body))


def folders_of(root):
    order, queue = [], [root]
    while queue:
        node = queue.pop(0)
        order.append(node)
        queue.extend(c for c in sorted(node.children.values(), key=lambda n: n.name) if c.is_folder)
    return order


def folder_bytes(node, tree, parent):
    names = iso_names(node) if tree == "iso" else joliet_names(node)
    records = [record(b"\x00", node.extent[tree], node.size[tree], True),
               record(b"\x01", parent.extent[tree], parent.size[tree], True)]
    for child in sorted(node.children.values(), key=lambda n: names[n]):
        extent = child.extent[tree] if child.is_folder else child.extent["data"]
        size = child.size[tree] if child.is_folder else len(child.content)
        records.append(record(names[child], extent, size, child.is_folder))
    data = b""
    for item in records:
        if len(data) % SECTOR + len(item) > SECTOR:
            data += b"\x00" * (SECTOR - len(data) % SECTOR)
        data += item
    return data


def sectors(length):
    return max(1, (length + SECTOR - 1) // SECTOR)


def path_table(folders, tree, names_of, big_endian):
    number = {id(node): i + 1 for i, node in enumerate(folders)}
    parent_of = {id(folders[0]): folders[0]}
    for node in folders:
        for child in node.children.values():
            if child.is_folder:
                parent_of[id(child)] = node
    data = b""
    for node in folders:
        name = b"\x00" if node is folders[0] else names_of(parent_of[id(node)])[node]
        fmt = ">" if big_endian else "<"
        data += bytes([len(name), 0]) + struct.pack(fmt + "I", node.extent[tree])
        data += struct.pack(fmt + "H", number[id(parent_of[id(node)])]) + name + (b"\x00" if len(name) % 2 else b"")
    return data


def descriptor(kind, tree, root, volume_id, total, table_size, tables):
    d = bytes([kind]) + b"CD001" + bytes([1, 0])
    if tree == "iso":
        d += b"VARNIX".ljust(32) + volume_id.encode().ljust(32)
    else:
        d += "VARNIX".encode("utf-16-be") + b"\x00\x20" * 10
        d += volume_id.encode("utf-16-be") + b"\x00\x20" * (16 - len(volume_id))
    d += b"\x00" * 8 + both32(total)
    d += (b"%/E" + b"\x00" * 29) if tree == "joliet" else b"\x00" * 32
    d += both16(1) + both16(1) + both16(SECTOR) + both32(table_size)
    d += struct.pack("<I", tables[0]) + b"\x00" * 4 + struct.pack(">I", tables[1]) + b"\x00" * 4
    d += record(b"\x00", root.extent[tree], root.size[tree], True)
    d += b" " * (128 * 4) + b" " * (37 * 3) + date17() * 4 + bytes([1, 0])
    return d.ljust(SECTOR, b"\x00")


def main(output):
    root = build_tree()
    folders = folders_of(root)
    next_sector = 19
    tables = {}
    for tree in ("iso", "joliet"):
        tables[tree] = (next_sector, next_sector + 1)
        next_sector += 2
    # Folder sizes do not depend on extents: lay out with zeros first.
    for tree in ("iso", "joliet"):
        for node in folders:
            node.extent[tree], node.size[tree] = 0, SECTOR
    files = [n for n in folders for n in n.children.values() if not n.is_folder]
    for node in files:
        node.extent["data"] = 0
    for tree in ("iso", "joliet"):
        for node in folders:
            node.size[tree] = sectors(len(folder_bytes(node, tree, node))) * SECTOR
            node.extent[tree] = next_sector
            next_sector += node.size[tree] // SECTOR
    for node in files:
        node.extent["data"] = next_sector
        next_sector += sectors(len(node.content))
    total = next_sector
    image = bytearray(total * SECTOR)

    def put(sector, data):
        image[sector * SECTOR:sector * SECTOR + len(data)] = data

    names_by_tree = {"iso": iso_names, "joliet": joliet_names}
    parent = {id(root): root}
    for node in folders:
        for child in node.children.values():
            if child.is_folder:
                parent[id(child)] = node
    table_sizes = {}
    for tree in ("iso", "joliet"):
        little = path_table(folders, tree, names_by_tree[tree], False)
        big = path_table(folders, tree, names_by_tree[tree], True)
        table_sizes[tree] = len(little)
        put(tables[tree][0], little)
        put(tables[tree][1], big)
        for node in folders:
            put(node.extent[tree], folder_bytes(node, tree, parent[id(node)]))
    for node in files:
        put(node.extent["data"], node.content)
    put(16, descriptor(1, "iso", root, VOLUME_ID, total, table_sizes["iso"], tables["iso"]))
    put(17, descriptor(2, "joliet", root, JOLIET_VOLUME_ID, total, table_sizes["joliet"], tables["joliet"]))
    put(18, bytes([255]) + b"CD001" + bytes([1]))
    with open(output, "wb") as f:
        f.write(image)


if __name__ == "__main__":
    main(sys.argv[1])
