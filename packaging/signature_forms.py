"""Whether a signature is in the one form its tool writes, with nothing in it that its signer
chose and no signature covers.  Run with the standard library alone (python3 -I -S):

    signature_forms.py openpgp PACKET CLASS
                                         one OpenPGP signature packet, as gpg writes it
    signature_forms.py der PEM KIND TOKEN
                                         PKCS #7 signed data (KIND: signature or timestamp)
    signature_forms.py signed-part PEM   what its tool writes there for the program, but the time
    signature_forms.py keyring FILE      OpenPGP keys, as gpg exports them

Each prints what the signature holds beyond that form; der also what it carries (see carried).
"""
import base64
import re
import sys


class Fault(Exception):
    pass


def openpgp(path, sigclass):
    """gpg reads past bytes after the values, and the form of a header is its signer's choice."""
    data = open(path, "rb").read()
    if len(data) < 3 or data[0] & 0xC0 != 0x80 or (data[0] >> 2) & 0xF != 2:
        raise Fault("it does not begin with an old-format signature packet header")
    size = {0: 1, 1: 2, 2: 4}.get(data[0] & 3)
    if size is None:
        raise Fault("its header gives no length")
    body = data[1 + size:]
    if int.from_bytes(data[1:1 + size], "big") != len(body):
        raise Fault("its header's length is not the packet's")
    if size != (1 if len(body) < 0x100 else 2 if len(body) < 0x10000 else 4):
        raise Fault(f"its header gives the length in {size} bytes")
    if body[1] != int(sigclass):
        raise Fault(f"it is of class {body[1]:#04x}, not {int(sigclass):#04x}")
    at = 6 + int.from_bytes(body[4:6], "big")  # past the signed part
    signed = body[6:at]
    # gpg's own: the issuer's v4 fingerprint, then the time, neither flagged critical.
    if len(signed) != 29 or signed[:3] != b"\x16\x21\x04" or signed[23:25] != b"\x05\x02":
        raise Fault(f"its signed part holds subpackets {subpackets(signed)}, not the issuer's"
                    " fingerprint and the time alone, as gpg writes them")
    unsigned = int.from_bytes(body[at:at + 2], "big")
    if body[at + 2:at + 2 + unsigned] != b"\x09\x10" + signed[15:23]:
        raise Fault("its unsigned part is not its issuer's key ID alone")
    at += 2 + unsigned + 2
    for _ in range(1 if body[2] in (1, 3) else 2):  # RSA's one value, or DSA's and ECC's two
        bits = int.from_bytes(body[at:at + 2], "big")
        value = body[at + 2:at + 2 + (bits + 7) // 8]
        if int.from_bytes(value, "big").bit_length() != bits:
            raise Fault(f"a value's bit count, {bits}, is not the value's")
        at += 2 + len(value)
    if at != len(body):
        raise Fault(f"{len(body) - at} bytes follow its values")


def subpackets(area):
    """Each subpacket in AREA, by its type (its critical flag too) and its length, which must be
    in its shortest form."""
    found = []
    while area:
        if area[0] < 192:
            size, start = area[0], 1
        elif area[0] < 255:
            size, start = ((area[0] - 192) << 8) + area[1] + 192, 2
        else:
            size, start = int.from_bytes(area[1:5], "big"), 5
        if start != (1 if size < 192 else 2 if size < 8384 else 5) or size == 0:
            raise Fault("its signed part gives a subpacket's length in another form")
        critical = " critical" if area[start] & 0x80 else ""
        found.append(f"{area[start] & 0x7F}{critical} of {size - 1} bytes")
        area = area[start + size:]
    return ", ".join(found)


def tlv(data):
    """A DER element's tag, its content, and what follows it."""
    length, start = data[1], 2
    if length & 0x80:
        count = length & 0x7F
        length, start = int.from_bytes(data[2:2 + count], "big"), 2 + count
    return data[0], data[start:start + length], data[start + length:]


def encoded(tag, content):
    n = len(content)
    size = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([tag]) + (bytes([n]) if n < 0x80 else bytes([0x80 | len(size)]) + size) + content


def children(content):
    out = []
    while content:
        tag, inner, content = tlv(content)
        out.append((tag, inner))
    return out


def raw(part):
    return encoded(*part)


def canonical(data):
    """DATA as DER has it: each length in its shortest form, each SET's members in order."""
    out = b""
    while data:
        tag, inner, data = tlv(data)
        members = [raw(c) for c in children(inner)] if tag & 0x20 else []
        if tag == 0x31 and members != sorted(members):
            raise Fault("holds a SET out of DER's order")
        out += encoded(tag, canonical(inner) if tag & 0x20 else inner)
    return out


# The algorithms the tools write, SHA-2, RSA and ECDSA: no verifier reads a signer's own OID.
ALGORITHMS = {"2.16.840.1.101.3.4.2." + n for n in "123"} | {"1.2.840.113549.1.1.1"} | {
    "1.2.840.113549.1.1." + n for n in ("11", "12", "13")} | {
    "1.2.840.10045.4.3." + n for n in "234"}


def plain_algorithm(tag, inner, kind):
    """One of ALGORITHMS, with the NULL parameter that OpenSSL writes but for ECDSA, which has
    none; a timestamp server may leave the NULL out."""
    parts = children(inner)
    if tag != 0x30 or parts[0][0] != 6 or oid(parts[0][1]) not in ALGORITHMS:
        return False
    forms = [[]] if oid(parts[0][1]).startswith("1.2.840.10045.") else [[(5, b"")]]
    return parts[1:] in (forms + [[]] if kind == "timestamp" else forms)


def certificates(fields):
    """The certificates that signed data carries, each as its tag and content."""
    return [c for f in fields if f[0] == 0xA0 for c in children(f[1])]


def to_be_signed(certificate):
    """A certificate's signed fields, from its serial on: serial, algorithm, issuer, validity,
    subject, key, ..."""
    tbs = children(children(certificate)[0][1])
    return tbs[1:] if tbs[0][0] == 0xA0 else tbs


def certificates_named(fields, kind):
    """The issuer and serial of each certificate carried, which must be in DER's order and, in
    a signature, each once: osslsigncode's own timestamp server gives its certificate twice."""
    found = [raw(c) for c in certificates(fields)]
    if found != sorted(found):
        raise Fault("carries its certificates out of DER's order")
    if kind == "signature" and len(set(found)) != len(found):
        raise Fault("carries a certificate twice")
    signed = (to_be_signed(certificate) for _, certificate in certificates(fields))
    return {raw(tbs[2]) + raw(tbs[0]) for tbs in signed}


def signer_plain(signer, named, kind):
    parts = children(signer)
    if parts[0] != (2, b"\x01" if parts[1][0] == 0x30 else b"\x03"):
        raise Fault(f"gives its signer the version {parts[0][1][:8].hex()}")
    if parts[1][0] == 0x30 and b"".join(raw(p) for p in children(parts[1][1])) not in named:
        raise Fault("names its signer otherwise than the signer's certificate does")
    algorithms = [p for p in parts if p[0] == 0x30][1:]
    if len(algorithms) != 2 or not all(plain_algorithm(*a, kind) for a in algorithms):
        raise Fault("names for its signer an algorithm, or a form of one, that its tool does"
                    " not write")
    for tag, attributes in parts:
        if tag == 0xA1 and (not attributes or any(
                len(children(children(a[1])[1][1])) != 1 for a in children(attributes))):
            raise Fault("holds an empty unsigned part, or an unsigned attribute of not one value")


def oid(content):
    numbers, n = [], 0
    for byte in content:
        n = n << 7 | byte & 0x7F
        if not byte & 0x80:
            numbers.append(n)
            n = 0
    first = min(numbers[0] // 40, 2)
    return ".".join(str(n) for n in [first, numbers[0] - 40 * first] + numbers[1:])


def carried(fields, token):
    """What the signed data carries beside its signers, one a line: "signers N", "crl" for a
    revocation list, and "unsigned OID" for each unsigned attribute; the first RFC 3161
    timestamp's token is written, in DER, to the file TOKEN."""
    signers = children(fields[-1][1])
    print("signers", len(signers))
    if any(tag == 0xA1 and inner for tag, inner in fields):
        print("crl")
    written = False
    for signer in signers:
        for tag, attributes in children(signer[1]):
            for attribute in children(attributes) if tag == 0xA1 else []:
                kind, values = children(attribute[1])
                print("unsigned", oid(kind[1]))
                if oid(kind[1]) == "1.3.6.1.4.1.311.3.3.1" and not written and values[1]:
                    open(token, "wb").write(raw(children(values[1])[0]))
                    written = True


def signed_data(pem):
    """The DER of the signed data in PEM, and its fields."""
    data = base64.b64decode("".join(l for l in open(pem) if not l.startswith("-----")))
    return data, children(children(children(tlv(data)[1])[1][1])[0][1])


def signed_part(pem):
    """Each signer's key, and, one a line in hex, what its tool writes for the program beside the
    signer's own values: the digest algorithms, the content, and each signer's version, algorithms
    and signed attributes, the signing time's digits left out, for they are the signer's."""
    _, fields = signed_data(pem)
    print(raw(fields[1]).hex(), raw(fields[2]).hex())
    for signer in children(fields[-1][1]):
        parts = children(signer[1])
        print("key", signer_key(fields, parts[1][1]))
        for tag, inner in parts[:1] + parts[2:]:
            for attribute in children(inner) if tag == 0xA0 else []:
                timed = re.fullmatch(rb"(\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x09\x05"
                                     rb"\x31\x0f\x17\x0d)\d{12}Z", attribute[1])
                print(timed[1].hex() + " time" if timed else raw(attribute).hex())
            if tag in (0x02, 0x30):
                print(encoded(tag, inner).hex())


def signer_key(fields, sid):
    """The OID of the key of the certificate that SID, a signer's issuer and serial, names."""
    issuer, serial = children(sid)
    for _, certificate in certificates(fields):
        tbs = to_be_signed(certificate)
        if raw(tbs[2]) == raw(issuer) and raw(tbs[0]) == raw(serial):
            return oid(children(children(tbs[5][1])[0][1])[0][1])
    return "none"


def keyring(path):
    """Packets of keys alone, one after another: gpg would unpack a compressed one whole into
    memory, and a packet of any other kind is none of a keyring's."""
    data = open(path, "rb").read()
    while data:
        if data[0] & 0x40:  # the new format: a one-, two- or five-byte length, or partial ones
            tag, first = data[0] & 0x3F, data[1]
            if first >= 224 and first != 255:
                raise Fault("it holds a packet of partial lengths")
            size, start = ((first, 2) if first < 192 else (((first - 192) << 8) + data[2] + 192, 3)
                           if first < 224 else (int.from_bytes(data[2:6], "big"), 6))
        else:
            tag, kind = (data[0] >> 2) & 0xF, data[0] & 3
            if kind == 3:
                raise Fault("it holds a packet of no length")
            start = 1 + (1, 2, 4)[kind]
            size = int.from_bytes(data[1:start], "big")
        if not data[0] & 0x80 or tag not in (2, 6, 13, 14, 17) or start + size > len(data):
            raise Fault(f"it holds a packet of type {tag}, which is no key's")
        data = data[start + size:]


def der(pem, kind, token):
    """What carried says, and a "fault" line where the versions, the one plain digest
    algorithm or a signer are not as the tools write them."""
    try:
        data, fields = signed_data(pem)
        carried(fields, token)
        if canonical(data) != data:
            raise Fault("is not in DER: a length is not in its shortest form")
        if fields[0] != (2, b"\x03" if kind == "timestamp" else b"\x01"):
            raise Fault(f"gives the version {fields[0][1][:8].hex()}")
        digests = children(fields[1][1])
        if len(digests) != 1 or not plain_algorithm(*digests[0], kind):
            raise Fault("names more than one digest algorithm, or one its tool does not write")
        named = certificates_named(fields, kind)
        for signer in children(fields[-1][1]):
            signer_plain(signer[1], named, kind)
    except (IndexError, ValueError, RecursionError):
        raise Fault("cannot be read as signed data")


if __name__ == "__main__":
    try:
        {"openpgp": openpgp, "der": der, "signed-part": signed_part, "keyring": keyring}[
            sys.argv[1]](*sys.argv[2:])
    except (IndexError, ValueError, RecursionError):
        print("it cannot be read as " + ("keys" if sys.argv[1] == "keyring" else "a signature"))
    except Fault as fault:
        print(f"fault its {sys.argv[3]} {fault}" if sys.argv[1] == "der" else fault)
