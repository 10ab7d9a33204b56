-- Run inside a headless Neovim that opened BROKEN.TVS with the configuration
-- of editors/README.md: waits for the diagnostics tavo-lsp sends, renames
-- `count` through LSP, saves, and writes what it saw as JSON to $TAVO_NVIM_OUT.
local out = { steps = {} }

local function diagnostics()
  local list = {}
  for _, d in ipairs(vim.diagnostic.get(0)) do
    table.insert(list, { lnum = d.lnum, col = d.col, end_col = d.end_col, code = d.code, message = d.message })
  end
  table.sort(list, function(a, b) return a.lnum < b.lnum end)
  return list
end

local function step(name, ok)
  table.insert(out.steps, { name = name, ok = ok })
end

step('diagnostics arrived', vim.wait(20000, function() return #vim.diagnostic.get(0) >= 2 end, 20))
out.filetype = vim.bo.filetype
out.fileformat = vim.bo.fileformat
out.before = diagnostics()

-- `count` in "  count = 0;" (line 5, column 2 counted from 0).
vim.api.nvim_win_set_cursor(0, { 5, 2 })
vim.lsp.buf.rename('n')
step('rename applied', vim.wait(20000, function()
  return vim.api.nvim_buf_get_lines(0, 4, 5, false)[1] == '  n = 0;'
end, 20))
out.lines = vim.api.nvim_buf_get_lines(0, 0, -1, false)
-- The diagnostics of the renamed text name the same two mistakes.
step('diagnostics after the rename', vim.wait(20000, function()
  local list = diagnostics()
  return #list == 2 and list[1].message == "Symbol not defined: 'totl'"
end, 20))
out.after = diagnostics()
vim.cmd('write')
vim.fn.writefile({ vim.fn.json_encode(out) }, os.getenv('TAVO_NVIM_OUT'))
vim.cmd('qall!')
