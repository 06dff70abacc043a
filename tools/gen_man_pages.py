#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
# SPDX-FileCopyrightText: The roduvivir32 authors
"""Writes the section 3 man pages from Doxygen's XML of the public headers.

The headers' comments are the one source of the reference: Doxygen renders
them as HTML and as XML, and this script turns the XML into man pages, so
that the two never disagree. Every function of the interface (named Zelvor_*)
gets a page of its own; each header gets an overview page (roduvivir32(3),
roduvivir32_instance(3)) with its description, records, constants, tables and
path-level functions, and every other documented name a one-line page that
sources its overview (man 3 Zelvor_Param works).

Usage: gen_man_pages.py XML_FOLDER OUTPUT_FOLDER
writes OUTPUT_FOLDER/man3/*.3 and removes pages there that it no longer
writes. An XML element it does not know stops it with an error, so a comment
never loses text on the way into the pages.
"""
import os
import re
import sys
import textwrap
import xml.etree.ElementTree as ET

LIBRARY = 'roduvivir32 library (\\fIlibroduvivir32\\fP, \\fI\\-lroduvivir32\\fP)'
MANUAL = 'roduvivir32 manual'
# Characters outside ASCII that the comments may use, as troff names them.
SPECIAL = {'\u2014': '\\(em', '\u2013': '\\(en', '\u00d7': '\\(mu', '\u2264': '\\(<=',
           '\u2265': '\\(>=', '\u2192': '\\(->', '\u2194': '\\(<>', '\u00b1': '\\(+-'}


def fail(message):
    sys.exit('gen_man_pages: ' + message)


def escape(text, code=False):
    """Text for troff: backslashes, minus signs and the special characters.
    A hyphen between two letters or digits stays a hyphen; every other '-'
    (a minus, an option) and every '-' in code is a minus sign."""
    out = []
    for i, ch in enumerate(text):
        if ch == '\\':
            out.append('\\e')
        elif ch == '-':
            before = text[i - 1] if i > 0 else ' '
            after = text[i + 1] if i + 1 < len(text) else ' '
            out.append('-' if not code and before.isalnum() and after.isalnum() else '\\-')
        elif ord(ch) > 127:
            if ch not in SPECIAL:
                fail('no troff name for %r in %r' % (ch, text))
            out.append(SPECIAL[ch])
        else:
            out.append(ch)
    return ''.join(out)


def inline(node, code=False):
    """The text of a node and its inline children, with font changes."""
    parts = [escape(node.text or '', code)]
    for child in node:
        tag = child.tag
        if tag == 'computeroutput':
            parts.append('\\fB' + inline(child, True) + '\\fP')
        elif tag == 'bold':
            parts.append('\\fB' + inline(child, code) + '\\fP')
        elif tag == 'emphasis':
            parts.append('\\fI' + inline(child, code) + '\\fP')
        elif tag == 'ref':
            text = inline(child, True)
            parts.append(text if code else '\\fB' + text + '\\fP')
        elif tag == 'ulink':
            parts.append(inline(child, code))
        elif tag == 'sp':
            parts.append(' ')
        else:
            fail('unexpected <%s> in running text' % tag)
        parts.append(escape(child.tail or '', code))
    return ''.join(parts)


def text_lines(text):
    """A filled paragraph as troff input lines: wrapped, no leading blanks, and
    no line that troff would read as a request."""
    text = re.sub(r'\s+', ' ', text).strip()
    if not text:
        return []
    lines = textwrap.wrap(text, 78, break_long_words=False, break_on_hyphens=False)
    return ['\\&' + line if line[0] in ".'" else line for line in lines]


# Block elements inside a <para>; everything else there is running text.
BLOCKS = {'itemizedlist', 'orderedlist', 'parameterlist', 'simplesect', 'programlisting',
          'linebreak'}


class Page:
    """Troff lines of one page, with the paragraph macro put in only where
    text follows something else."""

    def __init__(self, name):
        self.name = name
        self.lines = []

    def request(self, line):
        self.lines.append(line)

    def text(self, text):
        self.lines.extend(text_lines(text))

    def section(self, title):
        self.request('.SH ' + title.upper())


def para_blocks(para):
    """Splits a <para> into ('text', troff text) runs and block elements."""
    runs, current = [], [escape(para.text or '')]
    for child in para:
        if child.tag in BLOCKS:
            runs.append(('text', ''.join(current)))
            runs.append(('block', child))
            current = [escape(child.tail or '')]
        else:
            holder = ET.Element('x')
            holder.append(child)
            child_text = inline(holder)
            current.append(child_text)
            holder.remove(child)
    runs.append(('text', ''.join(current)))
    return [(kind, value) for kind, value in runs if kind == 'block' or value.strip()]


def render_description(page, node, skip_kinds=('param', 'retval', 'return', 'see')):
    """Paragraphs, lists, code and subsections of a description node. The
    parameter, result and see-also parts are left to their own sections."""
    for child in node:
        if child.tag == 'para':
            render_para(page, child, skip_kinds)
        elif child.tag in ('sect1', 'sect2', 'sect3', 'sect4'):
            title = child.find('title')
            page.request('.SS ' + inline(title))
            for sub in child:
                if sub.tag != 'title':
                    wrapper = ET.Element('x')
                    wrapper.append(sub)
                    render_description(page, wrapper, skip_kinds)
        else:
            fail('unexpected <%s> in a description' % child.tag)


def render_para(page, para, skip_kinds, indented=False):
    first = True
    for kind, value in para_blocks(para):
        if kind == 'text':
            if not (indented and first):
                page.request('.PP' if not indented else '.IP')
            page.text(value)
        else:
            render_block(page, value, skip_kinds)
        first = False


def render_block(page, block, skip_kinds):
    tag = block.tag
    if tag in ('itemizedlist', 'orderedlist'):
        for number, item in enumerate(block.findall('listitem'), 1):
            page.request('.IP \\(bu 2' if tag == 'itemizedlist' else '.IP %d. 4' % number)
            for i, para in enumerate(item):
                if para.tag != 'para':
                    fail('unexpected <%s> in a list item' % para.tag)
                for kind, value in para_blocks(para):
                    if kind != 'text':
                        fail('a list inside a list item')
                    if i > 0:
                        page.request('.IP')
                    page.text(value)
        page.request('.PP')
    elif tag == 'programlisting':
        page.request('.PP')
        page.request('.nf')
        for codeline in block.findall('codeline'):
            line = ''.join(inline(h, True) for h in codeline.findall('highlight'))
            page.request('\\&' + line if line else '')
        page.request('.fi')
    elif tag == 'linebreak':
        page.request('.br')
    elif tag in ('parameterlist', 'simplesect'):
        kind = block.get('kind')
        if kind not in skip_kinds:
            fail('unexpected %s <%s> here' % (kind, tag))
    else:
        fail('unexpected <%s> block' % tag)


def all_sub(node, tag, kind=None):
    return [e for e in node.iter(tag) if kind is None or e.get('kind') == kind]


def items(node, kind):
    """(names, description paragraphs) of a parameter or result list."""
    result = []
    for plist in all_sub(node, 'parameterlist', kind):
        for item in plist.findall('parameteritem'):
            names = item.findall('parameternamelist/parametername')
            result.append((names, item.find('parameterdescription')))
    return result


def plain(node):
    return re.sub(r'\s+', ' ', ''.join(node.itertext())).strip() if node is not None else ''


def brief_of(member):
    text = inline(member.find('briefdescription/para'))
    text = re.sub(r'\s+', ' ', text).strip().rstrip('.')
    # "Gives the size" reads "gives the size" after the name's dash.
    if len(text) > 1 and text[0].isupper() and not text[1].isupper():
        text = text[0].lower() + text[1:]
    return text


def prototype(member):
    """Synopsis lines of a function: bold declaration, italic argument names,
    one argument per line."""
    kind = member.get('kind')
    name = member.findtext('name')
    prefix = 'static inline ' if member.get('static') == 'yes' and member.get('inline') == 'yes' else ''
    ret = plain(member.find('type'))
    if kind == 'variable':
        return ['\\fBextern %s %s%s;\\fP' % (escape(ret, True), escape(name, True),
                                              escape(member.findtext('argsstring') or '', True))]
    head = '%s%s%s%s(' % (prefix, ret, '' if ret.endswith('*') else ' ', name)
    params = member.findall('param')
    lines = []
    for i, param in enumerate(params):
        ptype = plain(param.find('type'))
        pname = param.findtext('declname') or ''
        sep = ');' if i == len(params) - 1 else ','
        lead = escape(head, True) if i == 0 else ' ' * len(head)
        space = '' if ptype.endswith('*') else ' '
        lines.append('\\fB%s%s%s\\fI%s\\fB%s\\fP' % (lead, escape(ptype, True), space,
                                                     escape(pname, True), sep))
    if not params:
        lines.append('\\fB%svoid);\\fP' % escape(head, True))
    return lines


def direction_note(name_node):
    direction = name_node.get('direction')
    return {'in': '', 'out': ' (out)', 'inout': ' (in, out)'}.get(direction or 'in', '')


def render_parameters(page, member, heading):
    params = items(member.find('detaileddescription'), 'param')
    if not params:
        return
    page.request(heading)
    for names, description in params:
        label = ', '.join('\\fI' + escape(n.text or '', True) + '\\fP' for n in names)
        page.request('.TP')
        page.request(label + direction_note(names[0]))
        for i, para in enumerate(description.findall('para')):
            if i > 0:
                page.request('.IP')
            page.text(inline(para))


def render_result(page, member, heading):
    detail = member.find('detaileddescription')
    returns = all_sub(detail, 'simplesect', 'return')
    retvals = items(detail, 'retval')
    if not returns and not retvals:
        return
    page.request(heading)
    for simplesect in returns:
        for para in simplesect.findall('para'):
            page.request('.PP')
            text = inline(para).strip()
            page.text(text[:1].upper() + text[1:])
    for names, description in retvals:
        page.request('.TP')
        page.request('\\fB' + escape(names[0].text or '', True) + '\\fP')
        page.text(' '.join(inline(p) for p in description.findall('para')))


def see_also(member):
    """Names of the \\sa references of a member, in order."""
    names = []
    for simplesect in all_sub(member.find('detaileddescription'), 'simplesect', 'see'):
        for ref in simplesect.iter('ref'):
            names.append(re.sub(r'\(\)$', '', ref.text or ''))
    return names


class Reference:
    """The headers as Doxygen read them."""

    def __init__(self, xml_folder):
        self.folder = xml_folder
        index = ET.parse(os.path.join(xml_folder, 'index.xml')).getroot()
        self.files = []
        for compound in index.findall('compound'):
            if compound.get('kind') == 'file' and compound.findtext('name').endswith('.h'):
                self.files.append(self.load(compound.get('refid')))
        self.files.sort(key=lambda f: f.findtext('compoundname'))
        if not self.files:
            fail('no header in ' + xml_folder)
        # Which page documents each name.
        self.page_of = {}
        for header in self.files:
            overview = overview_name(header)
            for member in header.iter('memberdef'):
                name = member.findtext('name')
                own = member.get('kind') == 'function' and name.startswith('Zelvor_')
                self.page_of[name] = name if own else overview

    def load(self, refid):
        return ET.parse(os.path.join(self.folder, refid + '.xml')).getroot().find('compounddef')

    def record(self, typedef):
        ref = typedef.find('type/ref')
        return self.load(ref.get('refid')) if ref is not None and ref.get('kindref') == 'compound' else None


def overview_name(header):
    return header.findtext('compoundname')[:-2]


def sections(header):
    """(title, description, members) of each part of a header, in the order of
    the header; members outside a named part come last."""
    parts = []
    for sectiondef in header.findall('sectiondef'):
        members = sectiondef.findall('memberdef')
        title = sectiondef.findtext('header') or {'define': 'Macros'}.get(sectiondef.get('kind'))
        if title is None:
            fail('members of kind %s outside a named part' % sectiondef.get('kind'))
        line = min(int(m.find('location').get('line')) for m in members)
        named = sectiondef.findtext('header') is not None
        parts.append((not named, line, title, sectiondef.find('description'), members))
    parts.sort(key=lambda p: (p[0], p[1]))
    return [(title, description, members) for _, _, title, description, members in parts]


def page_start(name, brief, source_header):
    page = Page(name)
    page.request('.\\" SPDX-License-Identifier: BSD-2-Clause')
    page.request('.\\" SPDX-FileCopyrightText: The roduvivir32 authors')
    page.request('.\\" Generated by tools/gen_man_pages.py from the comments of include/%s;'
                 % source_header)
    page.request('.\\" edit those and run `cmake --build BUILD --target man_pages`.')
    page.request('.TH %s 3 "" "roduvivir32" "%s"' % (name, MANUAL))
    # Identifiers read badly hyphenated or spread out.
    page.request('.nh')
    page.request('.ad l')
    page.section('Name')
    page.request('%s \\- %s' % (escape(name, True), brief))
    page.section('Library')
    page.text(LIBRARY)
    return page


def include_lines(header_name):
    lines = ['.nf', '.B #include <roduvivir32.h>']
    if header_name != 'roduvivir32.h':
        lines.append('.B #include <%s>' % header_name)
    return lines


def see_also_section(page, names, ref):
    pages = []
    for name in names:
        target = ref.page_of.get(name, name)
        if target not in pages and target != page.name:
            pages.append(target)
    if pages:
        page.section('See also')
        page.text(',\n'.join('\\fB%s\\fP(3)' % escape(p, True) for p in pages))


def function_page(member, header, ref):
    name = member.findtext('name')
    header_name = header.findtext('compoundname')
    page = page_start(name, brief_of(member), header_name)
    page.section('Synopsis')
    for line in include_lines(header_name):
        page.request(line)
    page.request('.PP')
    for line in prototype(member):
        page.request(line)
    page.request('.fi')
    page.section('Description')
    page.text(inline(member.find('briefdescription/para')))
    render_description(page, member.find('detaileddescription'))
    render_parameters(page, member, '.SS Arguments')
    render_result(page, member, '.SH RETURN VALUE')
    names = see_also(member) + [overview_name(h) for h in ref.files]
    see_also_section(page, names, ref)
    return page


def describe_member(page, member, ref):
    """One member on its header's overview page."""
    kind = member.get('kind')
    name = member.findtext('name')
    if kind == 'function' and ref.page_of[name] == name:
        page.request('.TP')
        page.request('\\fB%s\\fP(3)' % escape(name, True))
        page.text(inline(member.find('briefdescription/para')))
        return
    page.request('.SS ' + escape(name, True))
    if kind == 'define':
        value = plain(member.find('initializer'))
        page.request('.nf')
        page.request('\\fB#define %s%s\\fP' % (escape(name, True),
                                                (' ' + escape(value, True)) if value else ''))
        page.request('.fi')
    elif kind in ('function', 'variable'):
        page.request('.nf')
        for line in prototype(member):
            page.request(line)
        page.request('.fi')
    for para in member.findall('briefdescription/para'):
        page.request('.PP')
        page.text(inline(para))
    render_description(page, member.find('detaileddescription'))
    if kind == 'typedef':
        record = ref.record(member)
        if record is not None:
            describe_fields(page, record)
    if kind == 'enum':
        for value in member.findall('enumvalue'):
            page.request('.TP')
            page.request('\\fB%s %s\\fP' % (escape(value.findtext('name'), True),
                                            escape(plain(value.find('initializer')), True)))
            page.text(inline(value.find('briefdescription/para')))
    if kind == 'function':
        render_parameters(page, member, '.PP\nArguments:')
        render_result(page, member, '.PP\nResult:')


def describe_fields(page, record):
    for field in record.iter('memberdef'):
        page.request('.TP')
        page.request('\\fB%s %s%s\\fP' % (escape(plain(field.find('type')), True),
                                          escape(field.findtext('name'), True),
                                          escape(field.findtext('argsstring') or '', True)))
        page.text(inline(field.find('briefdescription/para')))
    render_description(page, record.find('detaileddescription'))


def overview_page(header, ref):
    header_name = header.findtext('compoundname')
    name = overview_name(header)
    page = page_start(name, inline(header.find('briefdescription/para')).strip().rstrip('.'),
                      header_name)
    page.section('Synopsis')
    for line in include_lines(header_name):
        page.request(line)
    page.request('.fi')
    page.section('Description')
    render_description(page, header.find('detaileddescription'))
    described = set()
    for title, description, members in sections(header):
        page.section(title)
        if description is not None:
            render_description(page, description)
        subsections = listing = False
        for member in members:
            # A typedef of an enum or a struct of its own name says nothing
            # more than the enum or the struct.
            name = member.findtext('name')
            if name in described:
                continue
            described.add(name)
            own_page = ref.page_of[name] == name
            # The functions with pages of their own are listed together, under
            # a heading of their own when the part has other subsections.
            if own_page and subsections and not listing:
                page.request('.SS Functions')
            listing = listing or own_page
            subsections = subsections or not own_page
            describe_member(page, member, ref)
    own = [m.findtext('name') for m in header.iter('memberdef') if ref.page_of[m.findtext('name')]
           == m.findtext('name')]
    others = [overview_name(h) for h in ref.files]
    see_also_section(page, own + others, ref)
    return page


def write(folder, name, lines):
    with open(os.path.join(folder, name + '.3'), 'w', encoding='ascii', newline='\n') as f:
        f.write('\n'.join(lines) + '\n')


def main():
    if len(sys.argv) != 3:
        fail('usage: gen_man_pages.py XML_FOLDER OUTPUT_FOLDER')
    ref = Reference(sys.argv[1])
    folder = os.path.join(sys.argv[2], 'man3')
    os.makedirs(folder, exist_ok=True)
    written = set()
    for header in ref.files:
        page = overview_page(header, ref)
        write(folder, page.name, page.lines)
        written.add(page.name)
        for member in header.iter('memberdef'):
            name = member.findtext('name')
            if ref.page_of[name] == name:
                write(folder, name, function_page(member, header, ref).lines)
            elif name not in written:
                write(folder, name, ['.\\" SPDX-License-Identifier: BSD-2-Clause',
                                     '.\\" SPDX-FileCopyrightText: The roduvivir32 authors',
                                     '.so man3/%s.3' % ref.page_of[name]])
            written.add(name)
    for stale in os.listdir(folder):
        if stale.endswith('.3') and stale[:-2] not in written:
            os.remove(os.path.join(folder, stale))


if __name__ == '__main__':
    main()
