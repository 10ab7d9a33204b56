-- Run inside a headless Neovim that opened BROKEN.TVS with the configuration
-- of editors/README.md: waits for the diagnostics tavo-lsp sends, renames
-- `count` through LSP, makes the quick fix of `totl`, saves, and writes what
-- it saw as JSON to $TAVO_NVIM_OUT.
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
-- The diagnostics of the renamed text name the same two mistakes.
step('diagnostics after the rename', vim.wait(20000, function()
  local list = diagnostics()
  return #list == 2 and list[1].message == "Symbol not defined: 'totl'\ndid you mean 'total'?"
end, 20))
out.after = diagnostics()

-- The quick fix on `totl` (line 8, column 4 counted from 0), asked for and
-- made through Neovim's client: the preferred one.
vim.api.nvim_win_set_cursor(0, { 8, 4 })
local params = vim.lsp.util.make_range_params()
params.context = { diagnostics = vim.lsp.diagnostic.get_line_diagnostics(0) }
local answers = vim.lsp.buf_request_sync(0, 'textDocument/codeAction', params, 20000) or {}
out.actions = {}
for _, answer in pairs(answers) do
  for _, action in ipairs(answer.result or {}) do
    table.insert(out.actions, { title = action.title, kind = action.kind, isPreferred = action.isPreferred })
    if action.isPreferred then
      vim.lsp.util.apply_workspace_edit(action.edit, 'utf-16')
    end
  end
end
step('quick fix applied', vim.wait(20000, function()
  return vim.api.nvim_buf_get_lines(0, 7, 8, false)[1] == '    total = total + n;'
end, 20))
step('diagnostics after the quick fix', vim.wait(20000, function() return #diagnostics() == 1 end, 20))
out.after_fix = diagnostics()
out.lines = vim.api.nvim_buf_get_lines(0, 0, -1, false)
vim.cmd('write')
vim.fn.writefile({ vim.fn.json_encode(out) }, os.getenv('TAVO_NVIM_OUT'))
vim.cmd('qall!')
